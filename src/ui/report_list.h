// The program's dark report list: a QTableView with its own colours for selected and
// other rows, one selection at most, no sorting. The cue list of the main window and
// the adapter list of the OSC setup use it over models of their own.
#pragma once

#include <QTableView>

namespace kalvero {

inline constexpr unsigned LVS_EX_GRIDLINES = 0x1;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x20;

class CXReportList : public QTableView {
    Q_OBJECT
public:
    explicit CXReportList(QWidget* parent = nullptr);

    // Adds extraStyles (grid lines) and full-row selection, and sets the colours:
    // background and text background RGB(48,48,48), text RGB(160,160,160); a selected
    // row RGB(240,240,240) on RGB(128,128,128).
    void ApplyLook(unsigned extraStyles);
    void ClearSelection();

    // First selected row, or -1.
    int SelectedRow() const;
    // Selects row r alone (single selection); does not scroll.
    void SelectRow(int row);
    // Scrolls so that row r is entirely visible.
    void EnsureRowVisible(int row);
    int RowCount() const;

    // Fixes the width of every column but stretchColumn (setColumnWidth sets them, down
    // to 1 pixel) and gives stretchColumn the width they leave in the list, also when
    // the vertical scroll bar comes or goes: every column is always in view and the
    // list never scrolls sideways.
    void FitColumnsToWidth(int stretchColumn);

    unsigned ExtendedStyles() const { return extendedStyles_; }

    // No type-ahead: letters and digits never move the selection, so a stray key
    // never changes the cue the next GO fires.
    void keyboardSearch(const QString& search) override;

signals:
    void rowDoubleClicked(int row);  // NM_DBLCLK on a row (none below the last row)
    void rowRightClicked(int row);   // NM_RCLICK (row -1 when below the last row)

protected:
    // Below the last row a click or a double click keeps the selection (and a double
    // click there fires nothing); on a row they act as the table view's, but a right
    // click only names its row and selects nothing.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Space is left to the window, which fires the selected cue with it. Home and End
    // select the first and the last row.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateRowHeight();

    unsigned extendedStyles_ = 0;
};

}  // namespace kalvero
