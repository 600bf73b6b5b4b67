// The rows of the cue list: a read-only table model over a CueTable, so the list
// shows the show data itself and keeps no copy of it.
#pragma once

#include <QAbstractTableModel>

namespace kalvero {

class CueTable;

class CueListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColumnSpacer = 0, ColumnCue = 1, ColumnName = 2, ColumnAuto = 3, ColumnCount = 4 };

    explicit CueListModel(const CueTable& table, QObject* parent = nullptr);

    // Rebuilds the rows: the list then holds exactly the table's count of rows.
    void Refill();
    // Tells the view that the "Name" and "A" texts of one row changed.
    void RowChanged(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text of a cell, as the list shows it.
    QString CellText(int row, int column) const;

    // Column widths in pixels; the "Name" column has none of its own (0): it takes
    // the width the other columns leave in the list.
    static int ColumnWidth(int column);

private:
    const CueTable& table_;
    // The row count as of the last refill: the table may change before the list is
    // refilled, and the view must only learn of new rows through a reset.
    int rows_ = 0;
};

}  // namespace kalvero
