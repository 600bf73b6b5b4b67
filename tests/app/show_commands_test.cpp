// New Show, Open Show and Save Show: the file dialogs, the title, the list, the
// modified picture, the errors, and that a failed or declined command keeps the show.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <filesystem>

#include "app_fixture.h"

namespace kalvero::test {
namespace {

using ShowCommandsTest = AppTest;

// The two settings differ by what each command needs of the file. New Show may name a file that is
// not there yet, so it uses a saving dialog that asks before overwriting and adds "kvo" to a bare
// name. Open Show needs an existing file and sets no default suffix.
TEST_F(ShowCommandsTest, FileDialogsAreSetUpForNewAndOpen) {
    const FileDialogSettings n = NewShowDialogSettings();
    EXPECT_EQ(n.title, "New Kalvero File");
    EXPECT_EQ(n.filter, "Kalvero Files  (*.kvo)");
    EXPECT_EQ(n.defaultSuffix, "kvo");
    EXPECT_TRUE(n.forSaving);
    EXPECT_TRUE(n.overwritePrompt);
    EXPECT_FALSE(n.fileMustExist);
    const FileDialogSettings o = OpenShowDialogSettings();
    EXPECT_EQ(o.title, "Open Kalvero File");
    EXPECT_EQ(o.filter, "Kalvero Files  (*.kvo)");
    EXPECT_TRUE(o.defaultSuffix.isEmpty());
    EXPECT_FALSE(o.forSaving);
    EXPECT_TRUE(o.fileMustExist);
}

// New Show already writes the file, and Save Show then writes it again, so the bytes checked at
// the end are those of a show without cues.
TEST_F(ShowCommandsTest, NewShowThenSaveWritesAnEmptyShowWithTheCurrentHeader) {
    OpenWindow();
    // The header is changed before New Show is clicked. "Lights" must still be in the saved file,
    // so New Show keeps the header in memory and replaces only the cues, the path and the name.
    StoreFieldText(theShowHeader.channelNames[3], kHeaderNameSize, kHeaderNameSize - 1, "Lights");
    const std::string path = dir.File("Premiere.kvo");
    // choices holds what the file dialog returns and answers what the message boxes return, each
    // taken in order. Both have to be filled before the click that uses them.
    choices = {QString::fromStdString(path)};
    answers = {IDYES};  // create the file
    Click(1001);
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(chooserCalls[0].title, "New Kalvero File");
    // The one message is the question whether to create the file. It is cleared so that the check
    // after the save sees only what the save itself reports.
    ASSERT_EQ(messages.size(), 1u);
    messages.clear();
    EXPECT_TRUE(theShowState.showOpen);
    EXPECT_FALSE(theShowState.modified);
    EXPECT_EQ(theShowState.showPath, path);
    EXPECT_EQ(theShowState.showName, "Premiere");
    EXPECT_EQ(dlg->windowTitle(), "Kalvero    -    Premiere");
    EXPECT_EQ(dlg->cueList()->RowCount(), 0);
    EXPECT_EQ(Selected(), -1);
    // Control 1016 shows picture 159 while the show has no unsaved change, and 160 once it has
    // one.
    EXPECT_TRUE(Shows(1016, 159));
    EXPECT_TRUE(ListHasFocus());

    Click(1011);
    EXPECT_TRUE(messages.empty());
    const std::string bytes = ReadFileBytes(path);
    // An empty show takes 548 bytes: 544 of header, then four bytes that are zero when there are
    // no cues.
    ASSERT_EQ(bytes.size(), 548u);
    EXPECT_EQ(bytes.substr(544), std::string(4, '\0'));
    ShowHeader header;
    CueTable table;
    table.Allocate();
    ASSERT_TRUE(ReadShowFile(path, header, table));
    EXPECT_EQ(FieldText(header.channelNames[3]), "Lights");
}

// The cues are written as 12 then 3 but must be listed as 3 then 12, so row 0 is the second record
// of the vector. The last column depends on the auto time: 25 gives "x", 0 gives an empty cell.
TEST_F(ShowCommandsTest, OpenShowFillsTheListAndSelectsTheFirstRow) {
    OpenWindow();
    // "Scène" in Windows-1252, and a file name with a character outside ASCII.
    std::vector<CueRecord> cues = {NoteCue(12, 25, "Sc\xE8ne"), NoteCue(3, 0, "Intro")};
    // The name is given as UTF-8 bytes, and the title must show it decoded and without its
    // extension. The escape \xBC ends before the "h" because "h" is not a hexadecimal digit.
    const std::string path = WriteShow("B\xC3\xBChne.kvo", cues);
    OpenShow(path);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(chooserCalls[0].title, "Open Kalvero File");
    EXPECT_TRUE(theShowState.showOpen);
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Kalvero    -    Bühne"));
    ASSERT_EQ(dlg->cueList()->RowCount(), 2);
    EXPECT_EQ(Selected(), 0);
    const QString row0[] = {"", "3", "Intro", ""};
    const QString row1[] = {"", "12", QString::fromUtf8("Scène"), "x"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Cell(0, c), row0[c]);
        EXPECT_EQ(Cell(1, c), row1[c]);
    }
    auto* model = dlg->cueListModel();
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Cue");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(model->data(model->index(1, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_TRUE(ListHasFocus());
}

// Three opens in a row, with the refused file in the middle, check that the spare table is
// released after a failed read as well as after a good one.
TEST_F(ShowCommandsTest, TheSpareTableIsHeldOnlyWhileAShowIsRead) {
    OpenWindow();
    const std::string first = WriteShow("first.kvo", {NoteCue(1, 0), NoteCue(2, 0)});
    const std::string second = WriteShow("second.kvo", {NoteCue(7, 0)});
    const std::string refused = dir.File("refused.kvo");
    WriteFileBytes(refused, "not a show");
    for (const std::string& path : {first, refused, second}) {
        SCOPED_TRACE(path);
        messages.clear();
        OpenShow(path);
        EXPECT_FALSE(theSpareCueTable.IsAllocated());
        // Only the refused file gives a message. The shows are never modified here, so no save
        // question is added to the count.
        EXPECT_EQ(messages.size(), path == refused ? 1u : 0u);
    }
    // The second show replaced the first completely: nothing of the first is left
    // behind its one cue.
    ASSERT_EQ(theCueTable.count(), 1);
    // The first show had two cues, so its cue 2 lay in slot 1. The second show has one cue, and
    // slot 1 must read 0 even though it is past the count.
    EXPECT_EQ(theCueTable.records()[1].number, 0u);
    EXPECT_EQ(theCueTable.records()[0].number, 7u);
}

// Without a show the dialogs start in the working folder; with one, in its folder
// (also one named outside ASCII, and after a failed open, which keeps the show).
TEST_F(ShowCommandsTest, TheFileDialogsStartInTheOpenShowsFolder) {
    // Each chooser call records the folder it was given, and four commands follow: open with no
    // show, open a refused file, open the second show, and a cancelled New Show. The expected
    // folders are none, the first show's, the first show's again, and the second show's.
    OpenWindow();
    std::filesystem::create_directories(dir.File("tour \xC3\xA9t\xC3\xA9"));
    std::filesystem::create_directories(dir.File("gala"));
    const std::string first = WriteShowAt(dir.File("tour \xC3\xA9t\xC3\xA9/act1.kvo"), {NoteCue(1, 0)});
    const std::string second = WriteShowAt(dir.File("gala/finale.kvo"), {NoteCue(2, 0)});
    // The refused file lies in the second show's folder, not in the first's. If a failed open took
    // over the folder of the file it tried, the third chooser call would start in "gala" and the
    // check on it would fail.
    WriteFileBytes(dir.File("gala/notes.kvo"), "not a show");
    OpenShow(first);
    ASSERT_TRUE(theShowState.showOpen);
    OpenShow(dir.File("gala/notes.kvo"));  // refused: the first show stays open
    messages.clear();
    OpenShow(second);
    // An empty path stands for a cancelled dialog. The call is still recorded, which is all this
    // step needs, and no show is created.
    choices = {QString()};
    Click(1001);
    ASSERT_EQ(chooserCalls.size(), 4u);
    const QString firstFolder =
        QFile::decodeName(QByteArray::fromStdString(dir.File("tour \xC3\xA9t\xC3\xA9")));
    const QString secondFolder = QFile::decodeName(QByteArray::fromStdString(dir.File("gala")));
    EXPECT_EQ(chooserCalls[0].folder, QString());
    EXPECT_EQ(chooserCalls[1].folder, firstFolder);
    EXPECT_EQ(chooserCalls[2].folder, firstFolder);
    EXPECT_EQ(chooserCalls[3].folder, secondFolder);
    EXPECT_EQ(chooserCalls[3].title, "New Kalvero File");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShowCommandsTest, TheRealFileDialogStartsInTheGivenFolder) {
    // An empty chooser takes away the one that answers from choices, so ChooseFile opens a real
    // QFileDialog.
    SetFileChooser({});
    std::filesystem::create_directories(dir.File("shows"));
    QWidget owner;
    owner.show();
    for (const bool withFolder : {false, true}) {
        SCOPED_TRACE(withFolder);
        FileDialogSettings settings = OpenShowDialogSettings();
        if (withFolder) settings.folder = QString::fromStdString(dir.File("shows"));
        QString shownFolder;
        // This has to be set up before ChooseFile is called, because that call does not return
        // until the dialog closes. The handler notes the folder and rejects the dialog, which
        // makes ChooseFile return false.
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        QString path;
        EXPECT_FALSE(ChooseFile(&owner, settings, path));
        // With no folder in the settings the dialog must start in the working folder of the
        // process.
        EXPECT_EQ(shownFolder, withFolder ? settings.folder : QDir::currentPath());
    }
}

TEST_F(ShowCommandsTest, CancelledDialogsChangeNothing) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 0)}));
    // Button 1005 deletes the selected cue. Opening selected row 0, so cue 1 goes, one cue is left
    // and the show counts as modified.
    Click(1005);
    ASSERT_TRUE(theShowState.modified);
    const QString title = dlg->windowTitle();
    messages.clear();
    // One empty path for each of the two commands. The show is modified, so a save question would
    // appear here if it were asked before a file is chosen.
    choices = {QString(), QString()};
    Click(1002);
    Click(1001);
    EXPECT_TRUE(messages.empty());  // nothing asked when nothing is replaced
    EXPECT_TRUE(theShowState.modified);
    EXPECT_TRUE(Shows(1016, 160));
    EXPECT_EQ(dlg->windowTitle(), title);
    EXPECT_EQ(dlg->cueList()->RowCount(), 1);
    EXPECT_EQ(theCueTable.count(), 1);
}

TEST_F(ShowCommandsTest, AFailedOpenOrNewKeepsTheOpenShow) {
    OpenWindow();
    const std::string first = WriteShow("first.kvo", {NoteCue(1, 0), NoteCue(2, 0), NoteCue(3, 0)});
    OpenShow(first);
    Click(1005);  // modified, two cues left
    dlg->cueList()->SelectRow(1);
    const std::string notAShow = dir.File("other.kvo");
    WriteFileBytes(notAShow, std::string(600, 'z'));
    const std::string unwritable = dir.File("missing/new.kvo");

    for (const std::string& attempt : {notAShow, unwritable}) {
        SCOPED_TRACE(attempt);
        messages.clear();
        // Create the new file (New Show only), do not save the modified show first.
        answers = attempt == notAShow ? std::deque<int>{IDNO} : std::deque<int>{IDYES, IDNO};
        choices = {QString::fromStdString(attempt)};
        Click(attempt == notAShow ? 1002 : 1001);
        ASSERT_EQ(messages.size(), attempt == notAShow ? 2u : 3u);
        EXPECT_EQ(messages.back().text, "File I/O Error");
        EXPECT_EQ(messages.back().type, MB_ICONERROR);
        EXPECT_TRUE(theShowState.showOpen);
        EXPECT_TRUE(theShowState.modified);
        EXPECT_TRUE(Shows(1016, 160));
        EXPECT_EQ(theShowState.showPath, first);
        EXPECT_EQ(dlg->windowTitle(), "Kalvero    -    first    -    Ctrl+Z: undo Delete Cue 1");
        EXPECT_EQ(theCueTable.count(), 2);
        EXPECT_EQ(dlg->cueList()->RowCount(), 2);
        EXPECT_EQ(Cell(1, CueListModel::ColumnCue), "3");
        EXPECT_TRUE(ListHasFocus());
    }
    EXPECT_EQ(ReadFileBytes(notAShow), std::string(600, 'z'));
}

TEST_F(ShowCommandsTest, AFailedOpenWithoutAShowLeavesNoShow) {
    OpenWindow();
    const std::string notAShow = dir.File("x.kvo");
    WriteFileBytes(notAShow, "KALVERO");
    OpenShow(notAShow);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "File I/O Error");
    EXPECT_FALSE(theShowState.showOpen);
    EXPECT_EQ(dlg->windowTitle(), " Kalvero");
    messages.clear();
    // Button 1011 saves. With no show open it must report "Invalid Show" rather than the file
    // error.
    Click(1011);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Invalid Show");
}

// The save question of a modified show, before quitting, New Show and Open Show: Yes
// saves and goes on, No goes on without saving, Escape or the close box stays with the
// show and the window; a save that fails stays as well.
TEST_F(ShowCommandsTest, TheSaveQuestionGuardsTheShowForQuitNewAndOpen) {
    const QString save = QString::fromUtf8("Le Show a été modifié.\nSauvegarder ?");
    enum Command { Quit, New, Open };
    enum Answer { Yes, No, Escape, YesButTheSaveFails };
    const char* const commandNames[] = {"quit", "new", "open"};
    const char* const answerNames[] = {"yes", "no", "escape", "yes, the save fails"};
    for (Command command : {Quit, New, Open}) {
        for (Answer answer : {Yes, No, Escape, YesButTheSaveFails}) {
            SCOPED_TRACE(std::string(commandNames[command]) + ", " + answerNames[answer]);
            SetUp();
            OpenWindow();
            TempDir showDir;
            const std::string first = WriteShowAt(showDir.File("first.kvo"), {NoteCue(1, 0), NoteCue(2, 0)});
            const std::string second = WriteShow("second.kvo", {NoteCue(5, 0)});
            TempDir newDir;
            const std::string third = newDir.File("third.kvo");
            OpenShow(first);
            Click(1005);  // deletes cue 1: modified, not saved
            ASSERT_TRUE(theShowState.modified);
            if (answer == YesButTheSaveFails) {
                ASSERT_EQ(::unlink(first.c_str()), 0);
                ASSERT_EQ(::rmdir(showDir.path().c_str()), 0);
            }
            const int reply = answer == No ? IDNO : answer == Escape ? IDCANCEL : IDYES;
            messages.clear();
            switch (command) {
                case Quit:
                    answers = {IDYES, reply};
                    dlg->close();
                    break;
                case New:
                    answers = {IDYES, reply};  // create the new file, then the save question
                    choices = {QString::fromStdString(third)};
                    Click(1001);
                    break;
                case Open:
                    answers = {reply};
                    choices = {QString::fromStdString(second)};
                    Click(1002);
                    break;
            }
            const std::size_t saveAt = command == Open ? 0 : 1;
            ASSERT_GT(messages.size(), saveAt);
            EXPECT_EQ(messages[saveAt].text, save);
            EXPECT_EQ(messages[saveAt].type, MB_YESNO | MB_ICONEXCLAMATION | MB_FOCUSYES);

            const bool goesOn = answer == Yes || answer == No;
            if (answer == YesButTheSaveFails) {
                ASSERT_EQ(messages.size(), saveAt + 2);
                EXPECT_EQ(messages.back().text, "File I/O Error");
            } else {
                EXPECT_EQ(messages.size(), saveAt + 1);
            }
            // The first show on disk: saved with one cue on Yes, untouched otherwise.
            if (answer != YesButTheSaveFails) {
                CueTable onDisk;
                onDisk.Allocate();
                ShowHeader header;
                ASSERT_TRUE(ReadShowFile(first, header, onDisk));
                EXPECT_EQ(onDisk.count(), answer == Yes ? 1 : 2);
            }
            EXPECT_EQ(dlg->hasEnded(), goesOn && command == Quit);
            EXPECT_EQ(FileExists(third), goesOn && command == New);
            if (goesOn) {
                // Quitting without saving leaves the show as it was, unsaved.
                EXPECT_EQ(theShowState.modified, command == Quit && answer == No);
                if (command == New) {
                    EXPECT_EQ(theShowState.showPath, third);
                }
                if (command == Open) {
                    EXPECT_EQ(theShowState.showPath, second);
                }
            } else {
                // Stayed: the show, its unsaved change and the window are as they were.
                EXPECT_TRUE(dlg->isVisible());
                EXPECT_TRUE(theShowState.showOpen);
                EXPECT_TRUE(theShowState.modified);
                EXPECT_TRUE(Shows(1016, 160));
                EXPECT_EQ(theShowState.showPath, first);
                EXPECT_EQ(dlg->windowTitle(), "Kalvero    -    first    -    Ctrl+Z: undo Delete Cue 1");
                EXPECT_EQ(theCueTable.count(), 1);
                EXPECT_EQ(dlg->cueList()->RowCount(), 1);
                EXPECT_TRUE(ListHasFocus());
            }
            TearDown();
        }
    }
}

// New Show on a name that does not exist asks before creating it; No goes back to
// the file dialog and creates nothing.
TEST_F(ShowCommandsTest, NewShowAsksBeforeCreatingAFile) {
    const QString create = QStringLiteral("This file does not exist.\nCreate the file?");
    OpenWindow();
    const std::string fresh = dir.File("fresh.kvo");

    // No, then the dialog is cancelled: nothing is created, no show is open.
    answers = {IDNO};
    // After No the file dialog opens a second time and takes the empty path, which cancels the
    // command. That is why two chooser calls are expected for one click.
    choices = {QString::fromStdString(fresh), QString()};
    Click(1001);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, create);
    EXPECT_EQ(messages[0].type, MB_YESNO | MB_ICONQUESTION);
    ASSERT_EQ(chooserCalls.size(), 2u);
    EXPECT_EQ(chooserCalls[1].title, "New Kalvero File");
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_FALSE(theShowState.showOpen);
    EXPECT_EQ(dlg->windowTitle(), " Kalvero");
    EXPECT_TRUE(ListHasFocus());

    // Escape on the question, then another name that is confirmed: that one is made.
    const std::string other = dir.File("other.kvo");
    messages.clear();
    // IDCANCEL, which Escape gives, counts as No: the dialog returns, and the second name gets its
    // own question.
    answers = {IDCANCEL, IDYES};
    choices = {QString::fromStdString(fresh), QString::fromStdString(other)};
    Click(1001);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, create);
    EXPECT_FALSE(FileExists(fresh));
    // The file has its full 548 bytes without any click on Save, so New Show writes the empty show
    // as soon as the name is confirmed.
    EXPECT_EQ(ReadFileBytes(other).size(), 548u);
    EXPECT_EQ(theShowState.showPath, other);

    // An existing file is not asked about (its dialog asked before replacing it).
    messages.clear();
    choices = {QString::fromStdString(other)};
    Click(1001);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(theShowState.showOpen);
    // Open Show never asks to create.
    messages.clear();
    choices = {QString::fromStdString(fresh)};
    Click(1002);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "File I/O Error");
    EXPECT_FALSE(FileExists(fresh));
}

TEST_F(ShowCommandsTest, ASaveThatFailsKeepsTheShowModified) {
    OpenWindow();
    const std::string folder = dir.File("sub");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = WriteShowAt(folder + "/s.kvo", {NoteCue(1, 0), NoteCue(2, 0)});
    OpenShow(path);
    Click(1005);
    // With both the file and its folder gone, the save has nowhere to write.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    messages.clear();
    Click(1011);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "File I/O Error");
    EXPECT_TRUE(theShowState.showOpen);
    EXPECT_TRUE(theShowState.modified);
    EXPECT_TRUE(Shows(1016, 160));

    // The save question before replacing the show: a save that fails keeps it open.
    messages.clear();
    answers = {IDYES, IDYES};  // create the new file, save the open show first
    choices = {QString::fromStdString(dir.File("other.kvo"))};
    Click(1001);
    // The three messages are the create question, the save question and the file error. The save
    // comes before the new file is made, so its failure leaves no other.kvo behind.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, "File I/O Error");
    EXPECT_EQ(theShowState.showPath, path);
    EXPECT_EQ(theCueTable.count(), 1);
    EXPECT_TRUE(theShowState.modified);
    EXPECT_FALSE(FileExists(dir.File("other.kvo")));
}

// A show opened through another user's link in a sticky folder that everyone may write
// (as /tmp): Save Show does not follow the link to root's file, it says File I/O Error.
TEST_F(ShowCommandsTest, SaveShowFollowsNoStrangersLinkInAStickyFolder) {
    KALVERO_REQUIRE(::geteuid() == 0, "a link of another owner needs root");
    OpenWindow();
    const std::string sticky = dir.File("stk");
    ASSERT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string target = WriteShow("root.kvo", {NoteCue(1, 0), NoteCue(2, 0)});
    const std::string before = ReadFileBytes(target);
    const std::string link = sticky + "/show.kvo";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    OpenShow(link);
    ASSERT_TRUE(theShowState.showOpen);
    Click(1005);
    messages.clear();
    Click(1011);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "File I/O Error");
    EXPECT_TRUE(theShowState.modified);
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(ShowCommandsTest, FillCueListSelectsTheFirstRowAndUpdateRowShowsAnEdit) {
    OpenWindow();
    std::vector<CueRecord> cues;
    for (int i = 1; i <= 40; ++i) cues.push_back(NoteCue(i, 0));
    OpenShow(WriteShow("forty.kvo", cues));
    // Row 30 is selected first so that the return to row 0 can only come from FillCueList.
    dlg->cueList()->SelectRow(30);
    dlg->FillCueList();
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(dlg->cueList()->RowCount(), 40);

    CueRecord cue;
    // Row 4 holds cue 5, as the cues run from 1. Replace changes only the table; the list learns
    // of it through UpdateCueRow below.
    ASSERT_TRUE(theCueTable.Get(4, cue));
    cue.autoTime = 25;
    StoreFieldText(cue.name, sizeof cue.name, sizeof cue.name - 1, "Changed");
    theCueTable.Replace(4, cue);
    int changedRows = 0;
    // The count and the two row checks together prove that one edit gives a single signal limited
    // to row 4, so the other 39 rows are not refreshed.
    QObject::connect(dlg->cueListModel(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         EXPECT_EQ(a.row(), 4);
                         EXPECT_EQ(b.row(), 4);
                         ++changedRows;
                     });
    dlg->UpdateCueRow(4);
    EXPECT_EQ(changedRows, 1);
    EXPECT_EQ(Cell(4, CueListModel::ColumnName), "Changed");
    EXPECT_EQ(Cell(4, CueListModel::ColumnAuto), "x");
    EXPECT_EQ(Cell(5, CueListModel::ColumnAuto), "");
}

}  // namespace
}  // namespace kalvero::test
