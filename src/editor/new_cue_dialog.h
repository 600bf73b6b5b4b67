// Asks for the number of a cue to add to the open show: 1..10000 and not yet used
// by a cue of the show. It creates nothing; the main window does.
#pragma once

#include "ui/dialog.h"

class QLineEdit;

namespace kalvero {

inline constexpr int kMinCueNumber = 1;
inline constexpr int kMaxCueNumber = 10000;

// Run by DoModal: IDOK with cueNumber set, or IDCANCEL.
class CNewCueDialog : public CDialog {
    Q_OBJECT
public:
    explicit CNewCueDialog(QWidget* parent = nullptr);

    int cueNumber = 0;  // the accepted number; 0 until OK succeeds

    void OnOK() override;
    void OnCancel() override;

protected:
    bool OnInitDialog() override;

private:
    QLineEdit* numberEdit_ = nullptr;
};

}  // namespace kalvero
