// The common frame of the setup dialogs: a fixed-size dialog built from a template,
// initialised once just before it first appears, whose OK and Cancel routes (button,
// Enter, Escape, close box) all go through OnOK and OnCancel.
#pragma once

#include <QDialog>
#include <QLabel>

namespace kalvero {

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TemplateDialog(QWidget* parent, Qt::WindowFlags flags = Qt::Dialog);

    void setVisible(bool visible) override;
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    // Runs once, before the window is shown (as the template's initialisation).
    virtual void OnInitDialog() {}
    // Ends the dialog with IDOK; overrides check their input first.
    virtual void OnOK() { QDialog::accept(); }
    // Ends the dialog with IDCANCEL and changes nothing.
    virtual void OnCancel() { QDialog::reject(); }

private:
    bool initialised_ = false;
};

// A static text that sends click notifications (a release of the left button over
// it). Its text is always plain: names from a show file are never read as markup.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace kalvero
