/*
 * Presents a cue table to a Qt view, reading the record behind a cell only when the view asks for
 * that cell. The model keeps a reference to the table, so the table must outlive it. The view is
 * told the row count of the last refill, not the table's current one, so Refill has to follow any
 * change in the number of cues. For changed texts in an existing row, RowChanged is enough.
 */
#include "app/cue_list_model.h"

#include <cstdint>

#include "show/cue_table.h"
#include "show/text_codec.h"

namespace kalvero {

CueListModel::CueListModel(const CueTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

void CueListModel::Refill() {
    // rows_ may change only between these two calls: the view drops its old indexes and asks for
    // the count again when the reset ends.
    beginResetModel();
    rows_ = table_.count();
    endResetModel();
}

void CueListModel::RowChanged(int row) {
    if (row < 0 || row >= rows_) return;
    // The range starts at the name column, so a changed cue number is not announced here.
    emit dataChanged(index(row, ColumnName), index(row, ColumnAuto), {Qt::DisplayRole});
}

// A valid parent is a cell, and cells have no children in a flat table.
int CueListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CueListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString CueListModel::CellText(int row, int column) const {
    if (row < 0 || row >= rows_) return {};
    // Only the visible rows are asked for, so reading the record here costs nothing
    // that a refill would not cost for every row.
    const CueRecord* records = table_.records();
    // The table may have shrunk since the refill: with 10 rows shown and 7 cues left, rows 7 to 9
    // come out blank instead of reading stale records.
    if (records == nullptr || row >= table_.count()) return {};
    const CueRecord& cue = records[row];
    switch (column) {
        case ColumnCue: return QString::number(static_cast<std::int32_t>(cue.number));
        // The name is stored as Windows-1252 text, while fromStdString expects UTF-8.
        case ColumnName: return QString::fromStdString(Cp1252ToUtf8(FieldText(cue.name)));
        case ColumnAuto: return cue.autoTime != 0 ? QStringLiteral("x") : QString();
        default: return {};
    }
}

QVariant CueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole: return CellText(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return index.column() == ColumnAuto ? QVariant(Qt::AlignCenter)
                                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant CueListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
            case ColumnCue: return QStringLiteral("Cue");
            case ColumnName: return QStringLiteral("Name");
            case ColumnAuto: return QStringLiteral("A");
            default: return QString();
        }
    }
    if (role == Qt::TextAlignmentRole) {
        return section == ColumnAuto ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags CueListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int CueListModel::ColumnWidth(int column) {
    switch (column) {
        case ColumnSpacer: return 4;
        case ColumnCue: return 80;
        case ColumnAuto: return 32;
        default: return 0;
    }
}

}  // namespace kalvero
