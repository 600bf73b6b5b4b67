// The About box (template 161, "Kalvero Help"): the program's name, version and
// publisher in one centred text; closes with Escape, Enter or its close box.
#pragma once

#include "ui/dialog.h"

class QLabel;

namespace kalvero {

// The five centred lines of the About box.
QString AboutText();

// Run by DoModal; it has no buttons, so Enter ends it as OK.
class CHelpDialog : public CDialog {
    Q_OBJECT
public:
    explicit CHelpDialog(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    // Centred over the main window once its frame is known, that is once it is shown.
    void OnShown() override;

private:
    QLabel* text_;  // control 1016
};

}  // namespace kalvero
