// The About box (template 161, "Kalvero Help"): the program's name, version and
// publisher in one centred text; closes with Escape, Enter or its close box.
#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;

namespace kalvero {

// The five centred lines of the About box.
QString AboutText();

class CHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();

    QLabel* text_;  // control 1016
    bool initialised_ = false;
};

}  // namespace kalvero
