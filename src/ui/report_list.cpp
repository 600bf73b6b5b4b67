#include "ui/report_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace kalvero {

namespace {

const QColor kListBackground(48, 48, 48);
const QColor kListText(160, 160, 160);
const QColor kSelectedText(240, 240, 240);
const QColor kSelectedBackground(128, 128, 128);
const QColor kGridLine(88, 88, 88);
const QColor kHeaderBackground(64, 64, 64);
const QColor kHeaderText(200, 200, 200);
const QColor kScrollTrack(36, 36, 36);
const QColor kScrollHandle(96, 96, 96);

// Draws each cell in the list's own colours: the selected row light on grey, every
// other row grey on dark, whether or not the list has the focus.
class ReportDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class is not called, so a cell shows its text and alignment and nothing else:
    // icons, focus frames and colours from the model are not drawn.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? kSelectedBackground : kListBackground);
        const QString text = index.data(Qt::DisplayRole).toString();
        // The background is already filled here, so an empty cell still shows the selection.
        if (text.isEmpty()) return;
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) | Qt::AlignVCenter
                                                        : Qt::AlignLeft | Qt::AlignVCenter;
        // Leaves 2 pixels free on both sides: in a cell 60 wide the text gets 56 and is cut with
        // an ellipsis beyond that.
        const QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        painter->save();
        painter->setPen(selected ? kSelectedText : kListText);
        painter->setFont(option.font);
        painter->drawText(textRect, int(align) | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

// Qt picks the colour by the widget's state; setting all three groups keeps the look the same when
// the window is inactive or the list is disabled.
void SetAllGroups(QPalette& pal, QPalette::ColorRole role, const QColor& color) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, role, color);
}

}  // namespace

CXReportList::CXReportList(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new ReportDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    verticalHeader()->hide();
    // Every row has the same height, so long lists stay fast.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    UpdateRowHeight();

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);  // the columns never sort
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CXReportList::ApplyLook(unsigned extraStyles) {
    // Styles add up over calls: grid lines (0x1) give 0x21, and a later call with 0 leaves 0x21
    // and the grid in place.
    extendedStyles_ |= extraStyles | LVS_EX_FULLROWSELECT;
    setShowGrid((extendedStyles_ & LVS_EX_GRIDLINES) != 0);
    setGridStyle(Qt::SolidLine);

    QPalette pal = palette();
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
        SetAllGroups(pal, role, kListBackground);
    for (auto role : {QPalette::Text, QPalette::WindowText}) SetAllGroups(pal, role, kListText);
    SetAllGroups(pal, QPalette::Highlight, kSelectedBackground);
    SetAllGroups(pal, QPalette::HighlightedText, kSelectedText);
    // The grid lines, a little lighter than the ground.
    SetAllGroups(pal, QPalette::Mid, kGridLine);
    SetAllGroups(pal, QPalette::Dark, kGridLine);
    SetAllGroups(pal, QPalette::Button, kHeaderBackground);
    SetAllGroups(pal, QPalette::ButtonText, kHeaderText);
    setPalette(pal);
    setAutoFillBackground(true);

    // Dark scroll bars: a dark track with a grey handle.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        QPalette barPalette = bar->palette();
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
            SetAllGroups(barPalette, role, kScrollTrack);
        SetAllGroups(barPalette, QPalette::Button, kScrollHandle);
        SetAllGroups(barPalette, QPalette::ButtonText, kListText);
        SetAllGroups(barPalette, QPalette::WindowText, kListText);
        bar->setPalette(barPalette);
    }
    viewport()->setAutoFillBackground(true);
}

void CXReportList::ClearSelection() {
    if (selectionModel() != nullptr) selectionModel()->clearSelection();
}

int CXReportList::SelectedRow() const {
    if (selectionModel() == nullptr) return -1;
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (!range.isValid()) continue;
        // The ranges come in no promised order, so the smallest top row is kept: ranges starting
        // at 7 and 3 answer 3.
        if (first < 0 || range.top() < first) first = range.top();
    }
    return first;
}

void CXReportList::SelectRow(int row) {
    // A row out of range leaves the present selection as it is, rather than clearing it.
    if (model() == nullptr || selectionModel() == nullptr || row < 0 || row >= model()->rowCount()) return;
    const QModelIndex index = model()->index(row, 0);
    // The current item follows the selection, without scrolling to it.
    const bool scrolls = hasAutoScroll();
    // A change of the current item makes the view scroll to it while auto-scroll is on, so it is
    // turned off for the call and then put back as it was.
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setAutoScroll(scrolls);
}

void CXReportList::EnsureRowVisible(int row) {
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) return;
    // scrollTo also moves sideways to its column. Taking the column at the left edge keeps a list
    // that is scrolled to the right from jumping back to column 0; columnAt answers -1 where no
    // column lies there.
    int column = columnAt(0);
    if (column < 0) column = 0;
    scrollTo(model()->index(row, column), QAbstractItemView::EnsureVisible);
}

int CXReportList::RowCount() const {
    return model() != nullptr ? model()->rowCount() : 0;
}

void CXReportList::FitColumnsToWidth(int stretchColumn) {
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(1);  // a spacer column may be narrower than a letter
    // The modes are set on the columns the header has now, so the model with its columns must be
    // in place before this call.
    for (int column = 0; column < header->count(); ++column) {
        header->setSectionResizeMode(column,
                                     column == stretchColumn ? QHeaderView::Stretch : QHeaderView::Fixed);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar does not undo an earlier sideways scroll, so the offset is reset as well.
    horizontalScrollBar()->setValue(0);
}

void CXReportList::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    // Below the last row nothing was clicked: the selection stays and nothing fires.
    if (row < 0) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit rowDoubleClicked(row);
}

void CXReportList::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    // A click below the last row, and a right click anywhere, take the focus and leave
    // the selection as it is, so the next GO still fires the cue the operator chose.
    if (row < 0 || event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
    } else {
        QTableView::mousePressEvent(event);
    }
    if (event->button() == Qt::RightButton) emit rowRightClicked(row);
}

void CXReportList::UpdateRowHeight() {
    // Two pixels above and below the text: a font 16 high gives rows of 20.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void CXReportList::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // Row height is derived from the font, so a new font has to set it again.
    if (event->type() == QEvent::FontChange) UpdateRowHeight();
}

void CXReportList::keyboardSearch(const QString&) {}

void CXReportList::keyPressEvent(QKeyEvent* event) {
    // The Space bar belongs to the window (it fires the selected cue).
    if (event->key() == Qt::Key_Space) {
        // An ignored key event travels on to the parent widget; the base class might use it for
        // the selection instead.
        event->ignore();
        return;
    }
    // QTableView's own Home and End move along the columns of the current row, so they are
    // replaced here. An empty list falls through to the base class.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && RowCount() > 0) {
        const int row = event->key() == Qt::Key_Home ? 0 : RowCount() - 1;
        SelectRow(row);
        EnsureRowVisible(row);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace kalvero
