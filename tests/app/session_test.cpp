// Edits that are never lost: Save Show over a file another program changed asks first;
// a session ended by a signal keeps a modified show as a recovery copy, offered back on
// the next open; a show saved or closed normally leaves no copy; the window is never
// left minimised; a click below the last row keeps the next cue.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/quit_signals.h"
#include "app/recovery_copy.h"
#include "app_fixture.h"
#include "editor/edit_cue_dialog.h"
#include "process_until.h"

extern char** environ;

namespace kalvero::test {
namespace {

const QString kReplaceQuestion = QString::fromUtf8(
    "Le fichier a été modifié\npar un autre programme.\nLe remplacer ?\n( Non : sous un autre nom )");
const QString kRecoveryQuestion =
    QString::fromUtf8("Copie de secours trouvée\npour « Gala ».\nLa reprendre ?");

class SessionTest : public AppTest {
protected:
    // A window on Gala.kvo (cues 1, 2, 3) with cue 1 deleted: modified, cues 2 and 3.
    std::string OpenModifiedShow() {
        const std::string path = WriteShow("Gala.kvo", {NoteCue(1, 0), NoteCue(2, 0), NoteCue(3, 0)});
        if (!dlg) OpenWindow();
        OpenShow(path);
        dlg->cueList()->SelectRow(0);
        Click(1005);
        EXPECT_TRUE(theShowState.modified);
        EXPECT_EQ(theCueTable.count(), 2);
        messages.clear();
        chooserCalls.clear();
        return path;
    }

    // A fresh window and fresh show data, as at the next start of the program.
    void Restart() {
        dlg.reset();
        theCueTable.Clear();
        SetShowHeaderDefaults(theShowHeader);
        theShowState = ShowState{};
        OpenWindow();
        messages.clear();
    }

    static int CueCount(const std::string& path) {
        ShowHeader header;
        CueTable table;
        table.Allocate();
        return ReadShowFile(path, header, table) ? table.count() : -1;
    }

    std::string CopyFolder() const { return stateHome.File("kalvero"); }
};

// Another program (a second window, kvo load, a copy over the network) wrote the show
// since it was opened: its work is replaced only on Yes; No, where the focus starts,
// keeps it and saves under another name.
TEST_F(SessionTest, SaveOverAFileChangedElsewhereAsksFirst) {
    struct Case {
        const char* name;
        std::deque<int> answers;
        QString saveAsChoice;  // empty: the save dialog is cancelled
        int cuesInShowFile;    // after the save
        bool modified;
        const char* savedName;  // the show's name afterwards
    };
    const Case cases[] = {
        {"Escape", {IDCANCEL}, {}, 1, true, "Gala"},
        {"Yes replaces", {IDYES}, {}, 2, false, "Gala"},
        {"No, another name", {IDNO}, "Gala 2.kvo", 1, false, "Gala 2"},
        {"No, then cancelled", {IDNO}, {}, 1, true, "Gala"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OpenModifiedShow();
        // The other writer replaces the file by a new one, as a save through a rename does.
        WriteShowAt(path, {NoteCue(9, 0)});
        answers = c.answers;
        if (!c.saveAsChoice.isEmpty())
            choices = {QString::fromStdString(dir.File(c.saveAsChoice.toStdString()))};
        Click(1011);
        ASSERT_GE(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kReplaceQuestion);
        EXPECT_EQ(messages[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONEXCLAMATION));  // focus on No
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(CueCount(path), c.cuesInShowFile);
        EXPECT_EQ(theShowState.modified, c.modified);
        EXPECT_EQ(theShowState.showName, c.savedName);
        // The history stays through a save: the title still names what Ctrl+Z would undo.
        EXPECT_EQ(dlg->windowTitle(),
                  QStringLiteral("Kalvero    -    %1    -    Ctrl+Z: undo Delete Cue 1").arg(c.savedName));
        EXPECT_TRUE(ListHasFocus());
        const bool askedForName = c.answers.front() == IDNO;
        ASSERT_EQ(chooserCalls.size(), askedForName ? 1u : 0u);
        if (askedForName) {
            EXPECT_EQ(chooserCalls[0].title, "Save Kalvero File As");
            EXPECT_TRUE(chooserCalls[0].forSaving && chooserCalls[0].overwritePrompt);
            EXPECT_EQ(chooserCalls[0].folder.toStdString(), dir.path());
        }
        if (!c.saveAsChoice.isEmpty()) {
            EXPECT_EQ(CueCount(theShowState.showPath), 2);
        }
        if (!c.modified) {
            // Saved: the file is this window's again, the next save asks nothing.
            messages.clear();
            dlg->SetModified(true);
            Click(1011);
            EXPECT_TRUE(messages.empty());
            EXPECT_FALSE(theShowState.modified);
        }
        std::remove(dir.File("Gala 2.kvo").c_str());
        Restart();
    }
}

// The file is looked at by its bytes, under whatever name it was written: a write in
// place through a hard link's other name is noticed; a file only touched, or saved by
// this window, is not another writer's.
TEST_F(SessionTest, ChangeThroughAHardLinkIsNoticedATouchIsNot) {
    const std::string path = OpenModifiedShow();
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
    Click(1011);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(theShowState.modified);
    dlg->SetModified(true);
    Click(1011);
    EXPECT_TRUE(messages.empty());

    const std::string alias = dir.File("alias.kvo");
    ASSERT_EQ(::link(path.c_str(), alias.c_str()), 0);
    const std::string other = ReadFileBytes(WriteShow("other.kvo", {NoteCue(9, 0)}));
    // In place, as an editor that keeps the file's other names writes it.
    const int fd = ::open(alias.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
    ::close(fd);
    dlg->SetModified(true);
    answers = {IDCANCEL};
    Click(1011);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kReplaceQuestion);
    EXPECT_EQ(ReadFileBytes(path), other);
    EXPECT_TRUE(theShowState.modified);
}

// The end of a session: the modified show goes to the recovery folder, never over the
// show; the next open of the show offers it in one question.
TEST_F(SessionTest, SessionEndKeepsAModifiedShowThatTheNextOpenOffers) {
    struct Case {
        const char* name;
        int answer;
        int cues;        // in the list afterwards
        bool modified;   // afterwards
        bool copyStays;  // in the recovery folder
    };
    const Case cases[] = {
        {"Yes takes the copy", IDYES, 2, true, true},
        {"No removes it", IDNO, 3, false, false},
        {"Escape leaves it for later", IDCANCEL, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OpenModifiedShow();
        const std::string before = ReadFileBytes(path);
        dlg->EndSession();
        EXPECT_TRUE(dlg->hasEnded());
        EXPECT_TRUE(dlg->sessionEnded());
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(ReadFileBytes(path), before);
        const std::optional<RecoveryCopy> copy = FindRecoveryCopy(path);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->copyPath.rfind(CopyFolder() + "/", 0), 0u);
        EXPECT_EQ(CueCount(copy->copyPath), 2);
        struct stat folder {};
        ASSERT_EQ(::stat(CopyFolder().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);

        Restart();
        answers = {c.answer};
        OpenShow(path);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, kRecoveryQuestion);
        EXPECT_EQ(messages[0].type, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION | MB_FOCUSYES));
        EXPECT_EQ(dlg->cueList()->RowCount(), c.cues);
        EXPECT_EQ(theShowState.modified, c.modified);
        EXPECT_TRUE(Shows(1016, c.modified ? 160 : 159));
        EXPECT_EQ(theShowState.showPath, path);
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(FindRecoveryCopy(path).has_value(), c.copyStays);
        if (c.answer == IDYES) {
            // Saved, the recovered show is the show; no copy and no folder stay behind.
            Click(1011);
            EXPECT_EQ(CueCount(path), 2);
            EXPECT_FALSE(FileExists(CopyFolder()));
        }
        DiscardRecoveryCopy(path);
        Restart();
    }
}

// A copy older than the show on disk (saved since, by this or another program) is
// stale and not offered.
TEST_F(SessionTest, ACopyOlderThanTheShowIsNotOffered) {
    const std::string path = OpenModifiedShow();
    dlg->EndSession();
    const std::optional<RecoveryCopy> copy = FindRecoveryCopy(path);
    ASSERT_TRUE(copy);
    const timespec older[2] = {{0, UTIME_OMIT}, {copy->written.tv_sec - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy->copyPath.c_str(), older, 0), 0);
    Restart();
    OpenShow(path);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dlg->cueList()->RowCount(), 3);
    EXPECT_FALSE(NewestRecoveryCopy().has_value());
}

// While modified, a copy is due at most 30 s after the first edit since the last copy;
// a save, or a close that declines the changes, takes it away.
TEST_F(SessionTest, AModifiedShowIsCopiedWithinThirtySecondsAndANormalEndLeavesNoCopy) {
    for (const int saveAnswer : {IDYES, IDNO}) {
        SCOPED_TRACE(saveAnswer == IDYES ? "saved at the close" : "changes declined at the close");
        const std::string path = OpenModifiedShow();
        ASSERT_NE(dlg->recoveryTimer(), nullptr);
        EXPECT_TRUE(dlg->recoveryTimer()->isActive());
        EXPECT_EQ(dlg->recoveryTimer()->interval(), 30000);
        EXPECT_TRUE(dlg->recoveryTimer()->isSingleShot());
        // The due copy, as the timer writes it.
        dlg->CopyModifiedShow();
        const std::optional<RecoveryCopy> copy = FindRecoveryCopy(path);
        ASSERT_TRUE(copy);
        EXPECT_EQ(CueCount(copy->copyPath), 2);
        EXPECT_FALSE(dlg->recoveryTimer()->isActive());
        Click(1005);  // the next edit starts the timer again
        EXPECT_TRUE(dlg->recoveryTimer()->isActive());

        answers = {IDYES, saveAnswer};  // "Quitter Kalvero ?", "Sauvegarder ?"
        dlg->close();
        EXPECT_TRUE(dlg->hasEnded());
        EXPECT_FALSE(FindRecoveryCopy(path).has_value());
        EXPECT_FALSE(FileExists(CopyFolder()));
        EXPECT_EQ(CueCount(path), saveAnswer == IDYES ? 1 : 3);
        Restart();
    }
}

// A session that ends while a dialog is open: the dialog ends as Escape would end it,
// so a half-made edit is not taken, and the window ends without a question.
TEST_F(SessionTest, SessionEndClosesAnOpenEditorUnanswered) {
    const std::string path = OpenModifiedShow();
    CueRecord before{};
    ASSERT_TRUE(theCueTable.Get(0, before));
    bool editorWasOpen = false;
    WhenModal<CEditKCueDialog>([&](CEditKCueDialog*) {
        editorWasOpen = true;
        dlg->EndSession();
    });
    Click(1004);
    EXPECT_TRUE(editorWasOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dlg->hasEnded());
    EXPECT_TRUE(messages.empty());
    CueRecord after{};
    ASSERT_TRUE(theCueTable.Get(0, after));
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(FindRecoveryCopy(path).has_value());
}

// SIGTERM, SIGINT and SIGHUP reach the window through the event loop and end the
// session there.
TEST_F(SessionTest, QuitSignalsEndTheSessionThroughTheEventLoop) {
    ASSERT_TRUE(InstallQuitSignals());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string path = OpenModifiedShow();
        QuitSignalWatcher watcher;
        QObject::connect(&watcher, &QuitSignalWatcher::quitRequested, dlg.get(),
                         [this] { dlg->EndSession(); });
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(ProcessUntil([this] { return dlg->hasEnded(); }));
        EXPECT_TRUE(FindRecoveryCopy(path).has_value());
        DiscardRecoveryCopy(path);
        Restart();
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
}

// The program itself: each quit signal ends it as a quit, with exit code 0, not as the
// signal would (143, 130, 129).
TEST_F(SessionTest, TheProgramEndsNormallyOnAQuitSignal) {
    const std::string path = WriteShow("Gala.kvo", {NoteCue(1, 0)});
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string env[] = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + dir.path(),
                                   "XDG_STATE_HOME=" + stateHome.path(), "HOME=" + dir.path()};
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            char* argv[] = {const_cast<char*>(KALVERO_PATH), const_cast<char*>(path.c_str()), nullptr};
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        // Some time to come up; a signal before the window runs is carried out once it does.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 200 && ended == 0; ++tries) {
            ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the program did not end";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A window manager that minimises the window anyway gets it back at once.
TEST_F(SessionTest, TheWindowOffersNoMinimiseAndComesBackWhenMinimised) {
    OpenWindow();
    EXPECT_FALSE(dlg->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    dlg->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(ProcessUntil([this] { return !dlg->isMinimized(); }, 2000));
    EXPECT_TRUE(dlg->isVisible());
}

// A click on the blank part of the cue list leaves the next cue where it was: Space
// then fires it.
TEST_F(SessionTest, ABlankClickKeepsTheNextCue) {
    OpenWindow();
    OpenShow(WriteShow("a.kvo", {NoteCue(1, 0), NoteCue(2, 0), NoteCue(3, 0)}));
    CXReportList* list = dlg->cueList();
    list->SelectRow(1);
    const int belowLast = list->rowViewportPosition(2) + list->rowHeight(2) + 10;
    ASSERT_LT(belowLast, list->viewport()->height());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, belowLast));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, belowLast));
    EXPECT_TRUE(FiredNumbers().empty());
    EXPECT_EQ(Selected(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(FiredNumbers(), std::vector<int>{2});
}

// The real file dialog is Qt's own in the program's dark colours, not the desktop's
// light one.
TEST_F(SessionTest, TheFileDialogIsDark) {
    OpenWindow();
    SetFileChooser({});
    bool seen = false;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        seen = true;
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        const QColor window = dialog->palette().color(QPalette::Window);
        EXPECT_EQ(window, ColorFromRef(TheColorScheme().Entry(PALETTE_DIALOG, CTLCOLOR_DLG).bkColor));
        EXPECT_LT(window.lightness(), 128);
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible()) continue;
            EXPECT_LT(view->palette().color(QPalette::Base).lightness(), 128);
            EXPECT_EQ(view->palette().color(QPalette::Highlight), QColor(128, 128, 128));
        }
        dialog->reject();
    });
    QString path;
    EXPECT_FALSE(ChooseFile(dlg.get(), OpenShowDialogSettings(), path));
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kalvero::test
