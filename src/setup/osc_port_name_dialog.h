// The small name entry window placed over a channel or port label of a setup
// dialog, and RenameLabel, the flow that stores a confirmed name in the show header.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include "show/show_records.h"
#include "ui/dialog.h"

class QLabel;
class QLineEdit;

namespace kalvero {

inline constexpr int kNameEntryMaxChars = 8;

// Dialog template 178, "Enter Name :", run by DoModal. It has no buttons: Enter is
// OK, Escape and the close box Cancel.
class COscPortNameDialog : public CDialog {
    Q_OBJECT
public:
    explicit COscPortNameDialog(QWidget* parent);

    QRect labelRect;  // screen rectangle of the clicked label; set before the dialog runs
    QString name;     // in: the label's text (8 characters at most); out: the confirmed name

    // The width in pixels a window needs so that a window manager shows its whole title
    // in a bar of its own buttons; the name entry is at least that wide, its field where
    // the template puts it.
    static int TitleRoom(const QFont& font, const QString& title);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    // The window frame is known only once the window is on screen: placed again then.
    void OnShown() override;

private:
    void PlaceOnLabel();
    void FitTitle();

    QLineEdit* edit_;
};

// Runs the name entry over label for the 16-byte field nameField of header. On OK the
// field is zeroed and takes the name, the label shows it and the main window hears of
// the change as the step what; otherwise nothing changes. True when a name was stored.
bool RenameLabel(QWidget* setupDialog, QLabel* label, ShowHeader& header, char* nameField,
                 const QString& what);

}  // namespace kalvero
