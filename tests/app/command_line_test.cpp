// Kalvero's command line: a show file named there is opened at start as Open Show
// opens one; no argument is the usual start; more than one, or an unknown option, is a
// usage error.
#include <sys/stat.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/display_check.h"
#include "app/recovery_copy.h"
#include "app_fixture.h"

namespace kalvero::test {
namespace {

using CommandLineTest = AppTest;

const std::string kUsage = "usage: Kalvero [FILE]\n       Kalvero --backup FILE\n";

TEST_F(CommandLineTest, TheOneArgumentIsTheShowFileMadeAbsolute) {
    const std::string cwd = std::filesystem::current_path().native();
    using enum CommandLine;
    struct Case {
        std::vector<std::string> args;
        CommandLine accepted;
        std::optional<std::string> path;
        bool backup = false;
    } cases[] = {
        {{"Kalvero"}, Run, std::nullopt},
        {{"Kalvero", "/shows/Premi\xC3\xA8re.kvo"}, Run, "/shows/Premi\xC3\xA8re.kvo"},
        {{"Kalvero", "tour/../opening.kvo"}, Run, cwd + "/tour/../opening.kvo"},
        {{"Kalvero", "a.kvo", "b.kvo"}, Usage, std::nullopt},
        {{"Kalvero", "--help"}, Help, std::nullopt},
        {{"Kalvero", "show.kvo", "-h"}, Help, std::nullopt},
        {{"Kalvero", "--verbose", "show.kvo"}, Usage, std::nullopt},
        {{"Kalvero", "--", "-h"}, Run, cwd + "/-h"},
        {{"Kalvero", "-"}, Run, cwd + "/-"},
        {{"Kalvero", "--backup", "/shows/a.kvo"}, Run, "/shows/a.kvo", true},
        {{"Kalvero", "a.kvo", "--backup"}, Run, cwd + "/a.kvo", true},
        {{"Kalvero", "--backup"}, Usage, std::nullopt},
        {{"Kalvero", "--", "--backup"}, Run, cwd + "/--backup"},
    };
    for (Case& c : cases) {
        std::vector<char*> argv;
        for (std::string& arg : c.args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::optional<std::string> path = "left over";
        bool backup = !c.backup;
        EXPECT_EQ(ReadCommandLine(static_cast<int>(c.args.size()), argv.data(), path, &backup), c.accepted)
            << c.args.back();
        EXPECT_EQ(path, c.path);
        if (c.accepted == Run) {
            EXPECT_EQ(backup, c.backup) << c.args.back();
        }
    }
}

TEST_F(CommandLineTest, TheToolkitsOptionsAreLeftOutBeforeTheCommandLineIsRead) {
    // Options with a value take the next argument along, whatever it looks like, unless the value
    // is joined by "=". Unknown options such as "--verbose" stay for ReadCommandLine to refuse.
    struct Case {
        std::vector<std::string> args;  // after the program's name
        std::vector<std::string> kept;
    } cases[] = {
        {{"-platform", "offscreen", "show.kvo"}, {"show.kvo"}},
        {{"--platform", "xcb", "-display", ":3", "--help"}, {"--help"}},
        {{"-style", "Fusion", "-reverse", "-sync", "a", "b"}, {"a", "b"}},
        {{"-style=Fusion", "--stylesheet=x.qss", "-qmljsdebugger=port:1", "x"}, {"x"}},
        {{"-geometry", "-h", "show.kvo"}, {"show.kvo"}},         // -h is the geometry here
        {{"show.kvo", "-platform"}, {"show.kvo", "-platform"}},  // no value: the toolkit leaves it
        {{"--verbose", "-name", "K", "-x"}, {"--verbose", "-x"}},
        {{"--", "-h"}, {"--", "-h"}},
        {{}, {}},
    };
    for (Case& c : cases) {
        std::vector<std::string> all = {"Kalvero"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        std::vector<std::string> kept;
        // No null pointer closes this array, so the count alone marks its end.
        for (const char* arg : WithoutToolkitOptions(static_cast<int>(argv.size()), argv.data()))
            kept.emplace_back(arg);
        // Stops here on an empty result, because front() and begin() below need an element.
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.front(), "Kalvero");
        kept.erase(kept.begin());
        EXPECT_EQ(kept, c.kept) << (c.args.empty() ? std::string() : c.args.front());
    }
}

// Help and usage errors need no window system: the program answers them with no
// display and no platform named.
TEST_F(CommandLineTest, HelpAndUsageErrorsNeedNoDisplay) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--help"}, 0},
        {{"-h"}, 0},
        {{"-display", ":97", "--help"}, 0},
        {{"-style", "Fusion", "show.kvo", "-h"}, 0},
        {{"a", "b"}, 2},
        {{"--verbose"}, 2},
        {{"-platform", "offscreen", "a", "b"}, 2},
        {{"--", "-h", "-x"}, 2},
        {{"--backup"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {
            "/usr/bin/env",    "-u", "DISPLAY",         "-u",
            "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR=" + dir.path(),
            KALVERO_PATH};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(command);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        EXPECT_EQ(c.exitCode == 0 ? r.out : r.err, kUsage) << c.args.back();
        EXPECT_EQ(c.exitCode == 0 ? r.err : r.out, "") << c.args.back();
    }
}

// A show to open but no display to open it on: one line says so and the program ends
// with 1, not with the toolkit's abort.
TEST_F(CommandLineTest, AShowWithoutADisplayIsOneLineAndExitOne) {
    struct Case {
        std::vector<std::string> environment;
        std::vector<std::string> args;
    } cases[] = {
        {{"-u", "DISPLAY"}, {"show.kvo"}},
        {{"-u", "DISPLAY"}, {"--", "-x.kvo"}},
        {{"-u", "DISPLAY"}, {}},
        {{"DISPLAY=:97"}, {"show.kvo"}},  // no X server answers there
        {{"-u", "DISPLAY"}, {"-display", ":97", "show.kvo"}},
        {{"-u", "DISPLAY", "QT_QPA_PLATFORM=wayland"}, {"show.kvo"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
        command.insert(command.end(), c.environment.begin(), c.environment.end());
        command.insert(command.end(), {"XDG_RUNTIME_DIR=" + dir.path(), KALVERO_PATH});
        command.insert(command.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(command);
        EXPECT_EQ(r.exitCode, 1) << command.back();
        EXPECT_EQ(r.err, kNoDisplayText) << command.back();
        EXPECT_EQ(r.out, "") << command.back();
    }
}

// Runs the program's start-up on showPath; once the window runs and `ready` holds (or
// never will), `check` looks at it, then the window is closed.
void StartWith(const std::optional<std::string>& showPath, std::deque<int>& answers,
               const std::function<bool()>& ready, const std::function<void(CKalveroDlg&)>& check) {
    bool checked = false;
    int passes = 0;  // of the event loop, while the open has not happened yet
    std::function<void()> poll = [&] {
        auto* window = qobject_cast<CKalveroDlg*>(QApplication::activeModalWidget());
        if (window == nullptr || (!ready() && ++passes < 1000)) {
            QTimer::singleShot(0, poll);
            return;
        }
        checked = true;
        check(*window);
        if (answers.empty()) answers = {IDYES};  // "Quitter Kalvero ?", unless check set them
        window->close();
    };
    QTimer::singleShot(0, poll);
    CKalveroApp app;
    EXPECT_TRUE(app.InitInstance(showPath));
    EXPECT_TRUE(checked);
    // What the other tests of this process need again.
    TheColorScheme().Create();
    theCueTable.Allocate();
    theSpareCueTable.Allocate();
}

TEST_F(CommandLineTest, AShowNamedAtStartIsOpenedAsOpenShowOpensIt) {
    // Written with cue 12 before cue 3, while the list is expected in number order: 3 in row 0 and
    // 12 in row 1, where "Finale" is looked for.
    const std::string path = WriteShow("Gala.kvo", {NoteCue(12, 25, "Finale"), NoteCue(3, 0, "Intro")});
    StartWith(
        path, answers, [] { return theShowState.showOpen; },
        [&](CKalveroDlg& window) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(window.windowTitle(), "Kalvero    -    Gala");
            EXPECT_EQ(theShowState.showPath, path);
            EXPECT_FALSE(theShowState.modified);
            EXPECT_EQ(window.cueList()->RowCount(), 2);
            EXPECT_EQ(window.cueList()->SelectedRow(), 0);
            EXPECT_EQ(window.cueListModel()->CellText(1, 2), "Finale");
            EXPECT_EQ(window.focusWidget(), window.cueList());
        });
}

// Started without a show after a session that ended with one modified, the program
// offers that show back in one question; taken, it is open and modified, and its file
// is still as it was until the operator saves.
TEST_F(CommandLineTest, StartedWithoutAShowOffersTheRecoveredOne) {
    const std::string path = WriteShow("Gala.kvo", {NoteCue(12, 25, "Finale"), NoteCue(3, 0, "Intro")});
    {
        ShowHeader header;
        SetShowHeaderDefaults(header);
        CueTable table;
        table.Allocate();
        table.Insert(NoteCue(5, 0, "Recovered"));
        ASSERT_TRUE(WriteRecoveryCopy(path, header, table));
    }
    answers = {IDYES};
    StartWith(
        std::nullopt, answers, [] { return theShowState.showOpen; },
        [&](CKalveroDlg& window) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text,
                      QString::fromUtf8("Copie de secours trouvée\npour « Gala ».\nLa reprendre ?"));
            EXPECT_EQ(theShowState.showPath, path);
            EXPECT_TRUE(theShowState.modified);
            EXPECT_EQ(window.windowTitle(), "Kalvero    -    Gala");
            ASSERT_EQ(window.cueList()->RowCount(), 1);
            EXPECT_EQ(window.cueListModel()->CellText(0, 2), "Recovered");
            answers = {IDYES, IDNO};  // quit, without saving
        });
    // Declined at the close: no copy stays, and the show file is the one written first.
    EXPECT_FALSE(FindRecoveryCopy(path).has_value());
    ShowHeader header;
    CueTable table;
    table.Allocate();
    ASSERT_TRUE(ReadShowFile(path, header, table));
    EXPECT_EQ(table.count(), 2);
}

TEST_F(CommandLineTest, ARefusedShowIsAFileErrorAndLeavesNoShowOpen) {
    const std::string text = dir.File("notes.kvo");
    WriteFileBytes(text, "not a show");
    // A FIFO with no writer once held the window up for ever.
    const std::string fifo = dir.File("x.kvo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path :
         {text, dir.File("missing.kvo"), dir.path(), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        SetUp();
        messages.clear();
        StartWith(
            path, answers, [this] { return !messages.empty(); },
            [&](CKalveroDlg& window) {
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0].text, "File I/O Error");
                EXPECT_EQ(messages[0].type, static_cast<unsigned>(MB_ICONERROR));
                EXPECT_FALSE(theShowState.showOpen);
                EXPECT_EQ(window.windowTitle(), " Kalvero");
                EXPECT_EQ(window.cueList()->RowCount(), 0);
                EXPECT_EQ(theCueTable.count(), 0);
            });
        TearDown();
    }
}

TEST_F(CommandLineTest, MoreThanOneArgumentIsAUsageErrorBeforeAnyWindow) {
    const std::string show = WriteShow("a.kvo", {NoteCue(1, 0)});
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {show, show}, {"-platform", "offscreen", show, "b.kvo"}, {"a", "b", "c"}, {"--verbose", show}}) {
        std::vector<std::string> command = {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                                            "XDG_RUNTIME_DIR=" + dir.path(), KALVERO_PATH};
        command.insert(command.end(), args.begin(), args.end());
        const RunResult r = RunProgram(command);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
    }
    // Asked for, the usage line goes to standard output and is no error.
    const RunResult help = RunProgram({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                                       "XDG_RUNTIME_DIR=" + dir.path(), KALVERO_PATH, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, kUsage);
    EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace kalvero::test
