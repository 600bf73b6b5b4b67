// Asks for the number of a cue to add to the open show: 1..10000 and not yet used
// by a cue of the show. It creates nothing; the main window does.
#pragma once

#include <QDialog>

class QLineEdit;

namespace kalvero {

inline constexpr int kMinCueNumber = 1;
inline constexpr int kMaxCueNumber = 10000;

class CNewCueDialog : public QDialog {
    Q_OBJECT
public:
    explicit CNewCueDialog(QWidget* parent = nullptr);

    int cueNumber = 0;  // the accepted number; 0 until OK succeeds

    // Runs the dialog modally: IDOK with cueNumber set, or IDCANCEL.
    int DoModal();

    bool OnInitDialog();
    void OnOK();

    void accept() override { OnOK(); }
    void reject() override;

private:
    QLineEdit* numberEdit_ = nullptr;
};

}  // namespace kalvero
