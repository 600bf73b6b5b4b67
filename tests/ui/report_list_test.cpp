// The dark report list: look, selection, signals and long lists.
#include "ui/report_list.h"

#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace kalvero {
namespace {

// Rows "MMMM <row>" in four columns, as many as asked, with nothing stored per row.
class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(int rows) : rows_(rows) {}
    // A table has no tree below its cells, so a valid parent has no rows; columnCount keeps the
    // same rule.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Colour, font and alignment roles get an empty value, so what the colour tests measure is
        // the list's own look and nothing set by the model.
        if (role != Qt::DisplayRole) return {};
        if (index.column() == 0) return QString();
        return QStringLiteral("MMMM %1").arg(index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // One entry for each of the four columns. The section number indexes this array unchecked,
        // so a column added to columnCount needs its name here as well.
        static const char* const names[] = {"", "Cue", "Name", "A"};
        return QString::fromLatin1(names[section]);
    }

private:
    int rows_;
};

class ReportListTest : public ::testing::Test {
protected:
    // May be called again within a test, which replaces both the model and the list. Column widths
    // come after setModel, because the header has no sections to resize before it has a model.
    // They add up to 316 of the 360 pixels, leaving 44 for the frame and a vertical scroll bar.
    void Make(int rows, unsigned styles = LVS_EX_GRIDLINES) {
        model = std::make_unique<RowsModel>(rows);
        list = std::make_unique<CXReportList>();
        list->setModel(model.get());
        list->ApplyLook(styles);
        list->setColumnWidth(0, 4);
        list->setColumnWidth(1, 80);
        list->setColumnWidth(2, 200);
        list->setColumnWidth(3, 32);
        list->resize(360, 240);
        list->show();
    }
    // setModel takes no ownership. Members are destroyed in reverse order, so declaring the model
    // first lets the list go while its model is still alive.
    std::unique_ptr<RowsModel> model;
    std::unique_ptr<CXReportList> list;
};

TEST_F(ReportListTest, LookAndStyles) {
    Make(3, LVS_EX_GRIDLINES);
    EXPECT_TRUE(list->showGrid());
    // Full row selection was not asked for in Make, yet it is reported: ApplyLook adds it to the
    // styles passed in. The call with 0 further down shows the same.
    EXPECT_EQ(list->ExtendedStyles(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list->verticalHeader()->isVisible());
    EXPECT_EQ(list->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(48, 48, 48));
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(160, 160, 160));

    // Rows follow the list's font.
    QFont big = list->font();
    big.setPointSize(big.pointSize() * 2);
    list->setFont(big);
    // The row is four pixels taller than the font: a font height of 30 gives rows of 34.
    EXPECT_EQ(list->rowHeight(0), QFontMetrics(big).height() + 4);

    // A new list also starts from its default font, so the doubled one above does not carry over.
    Make(3, 0);
    EXPECT_FALSE(list->showGrid());
    EXPECT_EQ(list->ExtendedStyles(), LVS_EX_FULLROWSELECT);
}

// The brightest pixel of a row's "Name" cell (the text) and a pixel of its ground.
std::pair<QColor, QColor> RowColours(CXReportList& list, int row) {
    // The viewport alone is grabbed, without header or frame, so at a device pixel ratio of 1 the
    // list's row and column positions are pixel positions in the image.
    const QImage image = list.viewport()->grab().toImage();
    const int top = list.rowViewportPosition(row);
    const int height = list.rowHeight(row);
    const int left = list.columnViewportPosition(2);
    QColor brightest(0, 0, 0);
    // Staying one pixel inside the cell keeps the grid lines at its edges out of the search.
    for (int y = top + 1; y < top + height - 1; ++y) {
        for (int x = left + 1; x < left + list.columnWidth(2) - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The colours compared are greys with equal channels, so red alone ranks them.
            if (c.red() > brightest.red()) brightest = c;
        }
    }
    // In the 200 pixel column this is x = left + 197 at half the row's height, beyond the end of a
    // short text such as "MMMM 1".
    const QColor ground = image.pixelColor(left + list.columnWidth(2) - 3, top + height / 2);
    return {brightest, ground};
}

TEST_F(ReportListTest, SelectedRowIsLightOnGreyOthersGreyOnDark) {
    Make(5);
    list->SelectRow(1);
    // Qt can paint a selection from a different colour group when the widget is not active, so the
    // colours are checked before and after the list is given the focus.
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused);
        if (focused) list->setFocus();
        const auto [selText, selGround] = RowColours(*list, 1);
        EXPECT_EQ(selText, QColor(240, 240, 240));
        EXPECT_EQ(selGround, QColor(128, 128, 128));
        const auto [text, ground] = RowColours(*list, 2);
        EXPECT_EQ(text, QColor(160, 160, 160));
        EXPECT_EQ(ground, QColor(48, 48, 48));
    }
}

TEST_F(ReportListTest, SelectionOperations) {
    Make(10);
    EXPECT_EQ(list->RowCount(), 10);
    EXPECT_EQ(list->SelectedRow(), -1);
    list->ClearSelection();  // nothing selected: nothing changes
    EXPECT_EQ(list->SelectedRow(), -1);

    list->SelectRow(3);
    EXPECT_EQ(list->SelectedRow(), 3);
    list->SelectRow(7);
    EXPECT_EQ(list->SelectedRow(), 7);
    // A count of 1 shows that row 7 replaced row 3 and was not added to it.
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    // Rows run from 0 to 9, so 10 is the first number past the end and -1 the last before the
    // start.
    list->SelectRow(10);  // no such row: the selection stays
    list->SelectRow(-1);
    EXPECT_EQ(list->SelectedRow(), 7);

    list->ClearSelection();
    EXPECT_EQ(list->SelectedRow(), -1);

    // A click selects the row alone.
    list->SelectRow(2);
    const QPoint inRow5(list->columnViewportPosition(2) + 10, list->rowViewportPosition(5) + 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inRow5);
    EXPECT_EQ(list->SelectedRow(), 5);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
}

TEST_F(ReportListTest, HeaderClicksDoNotSort) {
    Make(10);
    QHeaderView* header = list->horizontalHeader();
    EXPECT_FALSE(header->sectionsClickable());
    EXPECT_FALSE(list->isSortingEnabled());
    QSignalSpy clicks(header, &QHeaderView::sectionClicked);
    // Ten pixels into the "Cue" section keeps the press away from the section's edge, where it
    // could start a resize instead of a click.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    EXPECT_EQ(clicks.count(), 0);
    // The first check reads the model's order, the second what the list shows at its top; a sort
    // in either would show.
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("MMMM 0"));
    EXPECT_EQ(list->indexAt(QPoint(list->columnViewportPosition(1) + 5, 2)).row(), 0);
}

TEST_F(ReportListTest, DoubleAndRightClicksReportTheRow) {
    Make(6);
    QSignalSpy doubles(list.get(), &CXReportList::rowDoubleClicked);
    QSignalSpy rights(list.get(), &CXReportList::rowRightClicked);
    const int x = list->columnViewportPosition(2) + 10;
    // This also leaves row 2 selected, which the right click on row 4 must not change.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, list->rowViewportPosition(2) + 3));
    // Fatal on failure, since at(0) needs a recorded signal.
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toInt(), 2);

    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(x, list->rowViewportPosition(4) + 3));
    EXPECT_EQ(list->SelectedRow(), 2);  // a right click names its row and selects nothing
    const int belowLast = list->rowViewportPosition(5) + list->rowHeight(5) + 10;
    // The point must lie on the viewport's blank part; with taller rows it would fall outside and
    // the click would prove nothing.
    ASSERT_LT(belowLast, list->viewport()->height());
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(x, belowLast));
    ASSERT_EQ(rights.count(), 2);
    EXPECT_EQ(rights.at(0).at(0).toInt(), 4);
    EXPECT_EQ(rights.at(1).at(0).toInt(), -1);
}

// The cue list's selection is the next cue: a click of any kind on the blank part below
// the last row must not clear it, and a double click there is no double click on a row.
TEST_F(ReportListTest, ClicksBelowTheLastRowKeepTheSelection) {
    Make(6);
    QSignalSpy doubles(list.get(), &CXReportList::rowDoubleClicked);
    const int x = list->columnViewportPosition(2) + 10;
    const QPoint belowLast(x, list->rowViewportPosition(5) + list->rowHeight(5) + 10);
    ASSERT_LT(belowLast.y(), list->viewport()->height());
    list->SelectRow(3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, belowLast);
    EXPECT_EQ(list->SelectedRow(), 3);
    // Qt chooses the selection command from the modifiers too, and Control can deselect, so it is
    // tried separately.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, belowLast);
    EXPECT_EQ(list->SelectedRow(), 3);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, belowLast);
    EXPECT_EQ(list->SelectedRow(), 3);
    EXPECT_EQ(doubles.count(), 0);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, belowLast);
    EXPECT_EQ(list->SelectedRow(), 3);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    // A click on a row still selects it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, list->rowViewportPosition(1) + 3));
    EXPECT_EQ(list->SelectedRow(), 1);
}

TEST_F(ReportListTest, LongListSelectsWithoutScrollingAndScrollsOnRequest) {
    Make(8192);
    EXPECT_EQ(list->RowCount(), 8192);
    // Qt's views by default scroll to a new current item. The position is kept here to show that
    // SelectRow moves nothing and leaves scrolling to EnsureRowVisible.
    const int before = list->verticalScrollBar()->value();
    list->SelectRow(8000);
    EXPECT_EQ(list->SelectedRow(), 8000);
    EXPECT_EQ(list->verticalScrollBar()->value(), before);

    list->EnsureRowVisible(8000);
    const int top = list->rowViewportPosition(8000);
    // The whole row must be inside the viewport: its top not above the upper edge, its bottom not
    // below the lower one.
    EXPECT_GE(top, 0);
    EXPECT_LE(top + list->rowHeight(8000), list->viewport()->height());
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);

    list->EnsureRowVisible(0);
    EXPECT_EQ(list->rowViewportPosition(0), 0);
}

TEST_F(ReportListTest, SpaceIsLeftToTheWindow) {
    Make(4);
    QWidget window;
    list->setParent(&window);
    // Installed on the window, not on the list, so it counts a Space only once the list has
    // ignored the key and Qt has passed it on to the parent. Returning false lets the event
    // continue.
    struct Catcher : QObject {
        int spaces = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) ++spaces;
            return false;
        }
    } catcher;
    window.installEventFilter(&catcher);
    window.show();
    list->SelectRow(1);
    // Sends a press and a release; the catcher counts presses alone, hence exactly 1.
    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_EQ(catcher.spaces, 1);  // reached the window
    EXPECT_EQ(list->SelectedRow(), 1);
    // While parented, the list would be deleted by the window as its child and again by the
    // fixture's unique_ptr. Detaching it before the window goes out of scope leaves the fixture as
    // sole owner.
    list->setParent(nullptr);
}

}  // namespace
}  // namespace kalvero
