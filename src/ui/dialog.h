// CDialog, the base of every window of the program: the main window, the dialogs and
// the editor's slot pages. It holds the one life cycle they share and places their
// controls from template positions in dialog units.
//
// Life cycle: OnInitDialog runs exactly once, at the first of DoModal (a modal
// dialog), Create (a page inside another dialog) or showing the window. A dialog
// that OnInitDialog ended (EndDialog during initialisation) is never shown and never
// enters a modal loop; DoModal then answers the code it was ended with. DoModal
// runs OnDestroy once its loop is over.
//
// Keys: Escape and the close box are Cancel (OnCancel). Enter presses the default
// push button; in a dialog built without push buttons Enter is OK (OnOK).
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <utility>

#include "ui/dialog_units.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvero {

class ToggleButton;

class CDialog : public QDialog {
    Q_OBJECT
public:
    // How Enter treats a push button.
    enum class ButtonKind {
        Push,     // pressed by Enter while it has the focus
        Default,  // the default button: pressed by Enter
        NoEnter,  // never pressed by Enter
    };

    // Initialises the dialog (once) and runs it modally; the end code. Runs
    // OnDestroy when it has ended.
    int DoModal();
    // Makes the dialog a child window of parent (a page inside a dialog) and
    // initialises it; false when there is no parent or the initialisation failed.
    bool Create(QWidget* parent);
    // Runs OnInitDialog unless it has run already, and answers what it answered.
    bool InitDialog();
    // Ends the dialog with result, the end code of DoModal.
    void EndDialog(int result);
    // True when OnInitDialog ended the dialog.
    bool EndedDuringInit() const { return endedDuringInit_; }

    // OK ends the dialog with QDialog::Accepted (IDOK), Cancel with QDialog::Rejected.
    virtual void OnOK();
    virtual void OnCancel();

    // Qt's ways of accepting and rejecting (the close box, Escape) are OK and Cancel.
    void accept() final { OnOK(); }
    void reject() final { OnCancel(); }
    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    // Sets the dialog font, of which the dialog units are taken.
    explicit CDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

    // Sets the dialog up once its controls exist; false when it cannot be used.
    virtual bool OnInitDialog() { return true; }
    // Each time the window has appeared on screen, and again when the window manager
    // has framed it (its frame is not known at first): a window that places itself
    // by its frame does it here.
    virtual void OnShown() {}
    // After the modal loop of DoModal.
    virtual void OnDestroy() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // True once OnInitDialog has run to its end without ending the dialog.
    bool Initialised() const { return initState_ == InitState::Done && !endedDuringInit_; }

    // Centres the window, frame included, over its owner's window, or over the
    // primary screen's work area when it has none.
    void CenterOverOwner();
    // Moves the window inside its owner's screen's work area where it sticks out (that
    // of the screen under its owner's centre; without an owner, under its own). A
    // dialog with an owner does this each time after OnShown.
    void KeepInWorkArea();

    // Template layout, in dialog units of the dialog font. Controls are named by their
    // ids (-1: no name) and made in template order, which is their tab order.
    const DialogUnits& Units() const { return units_; }
    void SetTemplateSize(int width, int height);
    QPushButton* AddButton(int id, const QString& text, int x, int y, int width, int height,
                           ButtonKind kind = ButtonKind::Push);
    // A static text (plain text, never markup).
    QLabel* AddText(int id, const QString& text, Qt::Alignment alignment, int x, int y, int width,
                    int height);
    // A bitmap static: placed at its template cell, it takes the size of its picture.
    QLabel* AddPicture(int id, const QPixmap& picture, int x, int y, int width, int height);
    // A plain frame around a group of controls.
    QFrame* AddGreyFrame(int id, int x, int y, int width, int height);
    // A text field for a text that goes into a show record: it refuses characters
    // that the show file's code page (Windows-1252) cannot hold, as they are typed or
    // pasted, with a tooltip that says why.
    QLineEdit* AddRecordTextEdit(int id, int x, int y, int width, int height);
    // A push button that stays down while it is on, never pressed by Enter.
    ToggleButton* AddToggleButton(int id, const QString& text, int x, int y, int width, int height);
    // Any other control: made with args and this dialog as its parent.
    template <typename Control, typename... Args>
    Control* AddControl(int id, int x, int y, int width, int height, Args&&... args) {
        auto* control = new Control(std::forward<Args>(args)..., this);
        units_.Place(control, id, x, y, width, height);
        return control;
    }

    // Shows picture in a bitmap static, which takes the picture's size.
    static void SetBitmap(QLabel* control, const QPixmap& picture);
    // Puts text into a text field with the cursor at its start, so a text longer
    // than the field shows its beginning. Every text a dialog loads or pastes into a
    // field goes through here.
    static void SetEditText(QLineEdit* edit, const QString& text);
    // Draws a grey frame in the system's grey (RGB 128, 128, 128) instead of the
    // colour scheme's frame colour.
    static void DrawInSystemGrey(QFrame* frame);

private:
    enum class InitState { NotRun, Running, Done };

    // OnShown, then the dialog kept inside the work area.
    void Shown();

    DialogUnits units_;
    InitState initState_ = InitState::NotRun;
    bool initResult_ = false;
    bool endedDuringInit_ = false;
};

}  // namespace kalvero
