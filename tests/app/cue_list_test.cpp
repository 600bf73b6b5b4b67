// The cue list in the main window: its columns always fit the list, so the cue number
// and the "A" mark stay in view beside the name whatever is clicked or pressed; Home
// and End select the first and the last cue.
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include "app_fixture.h"

namespace kalvero::test {
namespace {

class CueListTest : public AppTest {
protected:
    // A show longer than the list, with names far wider than the "Name" column.
    void OpenLongShow() {
        OpenWindow();
        std::vector<CueRecord> cues;
        const std::string name(60, 'W');
        for (int i = 1; i <= 60; ++i) cues.push_back(NoteCue(i, i % 2 == 0 ? 10 : 0, name.c_str()));
        OpenShow(WriteShow("long.kvo", cues));
        QApplication::processEvents();  // the list lays itself out
        list = dlg->cueList();
        ASSERT_EQ(list->RowCount(), 60);
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    }

    // Every column lies inside the list's visible width and nothing is scrolled sideways.
    void ExpectAllColumnsInView() {
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(list->columnViewportPosition(CueListModel::ColumnSpacer), 0);
        const int autoRight = list->columnViewportPosition(CueListModel::ColumnAuto) +
                              list->columnWidth(CueListModel::ColumnAuto);
        EXPECT_LE(autoRight, list->viewport()->width());
    }

    QPoint NameCell(int row) {
        return QPoint(list->columnViewportPosition(CueListModel::ColumnName) + 40,
                      list->rowViewportPosition(row) + list->rowHeight(row) / 2);
    }

    CXReportList* list = nullptr;
};

TEST_F(CueListTest, ColumnsKeepTheirWidthsAndTheNameTakesTheRest) {
    OpenLongShow();
    EXPECT_EQ(list->columnWidth(CueListModel::ColumnSpacer), 4);
    EXPECT_EQ(list->columnWidth(CueListModel::ColumnCue), 80);
    EXPECT_EQ(list->columnWidth(CueListModel::ColumnAuto), 32);
    EXPECT_EQ(list->columnWidth(CueListModel::ColumnName), list->viewport()->width() - 4 - 80 - 32);
    ExpectAllColumnsInView();

    // A refill (a show without a vertical scroll bar) keeps the widths and gives the
    // name the room the scroll bar leaves.
    const int narrow = list->columnWidth(CueListModel::ColumnName);
    OpenShow(WriteShow("short.kvo", {NoteCue(1, 0), NoteCue(2, 10)}));
    QApplication::processEvents();
    ASSERT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_GT(list->columnWidth(CueListModel::ColumnName), narrow);
    EXPECT_EQ(list->columnWidth(CueListModel::ColumnCue), 80);
    ExpectAllColumnsInView();
}

TEST_F(CueListTest, ClicksAndKeysNeverScrollSideways) {
    OpenLongShow();
    // The editor that a right click opens is cancelled at once.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal != nullptr && modal != dlg.get()) modal->reject();
    });
    closer.start(5);
    const struct {
        const char* name;
        Qt::MouseButton button;
        bool twice;
        int row;
    } clicks[] = {
        {"left", Qt::LeftButton, false, 3},
        {"right", Qt::RightButton, false, 5},
        {"double", Qt::LeftButton, true, 2},
        {"left on the last visible row", Qt::LeftButton, false, -1},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        const int row = c.row >= 0 ? c.row : list->rowAt(list->viewport()->height() - 2);
        if (c.twice) {
            QTest::mouseDClick(list->viewport(), c.button, {}, NameCell(row));
        } else {
            QTest::mouseClick(list->viewport(), c.button, {}, NameCell(row));
        }
        ExpectAllColumnsInView();
    }
    closer.stop();

    list->SelectRow(10);
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up,
                        Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
        SCOPED_TRACE(key);
        QTest::keyClick(list, key);
        ExpectAllColumnsInView();
    }
}

TEST_F(CueListTest, HomeAndEndSelectTheFirstAndTheLastCue) {
    OpenLongShow();
    list->SelectRow(20);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(Selected(), 59);
    EXPECT_LE(list->rowViewportPosition(59) + list->rowHeight(59), list->viewport()->height());
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(list->rowViewportPosition(0), 0);
    EXPECT_TRUE(FiredNumbers().empty());

    // GO then fires the cue Home or End selected.
    Click(1018);  // AutoCue off
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{60});
}

// A stray letter or digit never changes the cue the next GO fires: there is no
// type-ahead search in the list, in the name column nor in the number column.
TEST_F(CueListTest, LettersAndDigitsNeverMoveTheSelection) {
    OpenWindow();
    OpenShow(WriteShow("names.kvo", {NoteCue(1, 0, "Alpha"), NoteCue(2, 0, "Gunshot"),
                                     NoteCue(25, 0, "Blackout"), NoteCue(100, 0, "Zed")}));
    list = dlg->cueList();
    Click(1018);  // AutoCue off
    for (int column : {CueListModel::ColumnName, CueListModel::ColumnCue}) {
        SCOPED_TRACE(column);
        const QPoint cell(list->columnViewportPosition(column) + 10, list->rowViewportPosition(0) + 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
        ASSERT_EQ(Selected(), 0);
        for (const char* typed : {"g", "b", "z", "25", "1", "0", "G"}) {
            QTest::keyClicks(list, QString::fromLatin1(typed));
            EXPECT_EQ(Selected(), 0) << typed;
        }
    }
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{1});
}

// The list keeps its scroll position through a refill: after an open, a new show, or a
// chain that an open has ended, the selected first row must be in view, as GO fires it.
TEST_F(CueListTest, FillingTheListBringsItsFirstRowIntoView) {
    OpenLongShow();
    std::vector<CueRecord> cues;
    for (int i = 1; i <= 60; ++i) cues.push_back(NoteCue(i, 10));
    const std::string other = WriteShow("other.kvo", cues);
    auto scrollToEnd = [&] {
        QTest::keyClick(list, Qt::Key_End);
        QApplication::processEvents();
        ASSERT_LT(list->rowViewportPosition(0), 0);  // the first row is out of view
    };
    auto expectFirstRowInView = [&] {
        QApplication::processEvents();
        EXPECT_EQ(Selected(), 0);
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        EXPECT_EQ(list->rowViewportPosition(0), 0);
    };

    {
        SCOPED_TRACE("open");
        scrollToEnd();
        OpenShow(other);
        expectFirstRowInView();
    }
    {
        SCOPED_TRACE("a chain ended by an open");
        list->SelectRow(40);
        list->EnsureRowVisible(40);
        Click(1006);  // fires row 40; the chain waits 1 s for row 41
        OpenShow(other);
        expectFirstRowInView();
    }
    {
        SCOPED_TRACE("new");
        scrollToEnd();
        choices = {QString::fromStdString(dir.File("new.kvo"))};
        answers = {IDYES};  // create the file
        Click(1001);
        QApplication::processEvents();
        ASSERT_EQ(list->RowCount(), 0);
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    }
}

}  // namespace
}  // namespace kalvero::test
