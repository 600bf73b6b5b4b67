// Velmora's pass against a temporary root: command line, running check, confirmation,
// each removal step with its message and exit code, and links that must not be followed.
#include "uninstaller/uninstaller.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "fake_platform.h"
#include "test_support.h"

namespace velmora {
namespace {

using kalvero::test::FileExists;
using kalvero::test::ListFolder;
using kalvero::test::ReadFileBytes;
using kalvero::test::RunProgram;
using kalvero::test::RunResult;
using kalvero::test::TempDir;
using kalvero::test::WriteFileBytes;
using test::FakePlatform;
namespace fs = std::filesystem;

// The tests compare whole message lists with these texts, so each character counts, including the
// two blanks before the product name. They go through fromUtf8 because of the accented letters.
const QString kConfirm = QString::fromUtf8("Désinstaller  Kalvero ?");
const QString kDone = QString::fromUtf8("Désinstallation terminée avec succès.");
const QString kRestartOffer = QString::fromUtf8(
    "Le système doit redémarrer pour terminer la désinstallation.\nRedémarrer maintenant ?");

// Gives the digest as 64 lowercase hex digits, the form used in the record's list. The view is
// built from data and size, so bytes after an embedded NUL are hashed too.
std::string Sha256Hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A complete installation of Kalvero below the fake root.
struct Installed {
    // Lays the files out below the folders that the platform's layout names and remembers each
    // path for the checks afterwards. It may be built again over a root that already holds an
    // installation or the rest of one: files are written anew and the command link is replaced.
    explicit Installed(FakePlatform& p) : platform(p) {
        const PlatformLayout& l = p.layout;
        // Files outside the program folder, listed in the record with their digests.
        std::string listing;
        // The order of this table matters, because tests pick entries by index: 0 is kvo, 1 the
        // icon, 2 the polkit action and 4 the MIME type. Add new files at the end, or adjust those
        // tests as well.
        for (const auto& [path, bytes] :
             {std::pair<std::string, std::string>{"/opt/bin/kvo", "kvo program"},
              {"/usr/share/icons/hicolor/256x256/apps/kalvero.png", "icon"},
              {"/usr/share/polkit-1/actions/org.kalvero.velmora.policy", "<policy/>"},
              {"/usr/share/applications/Kalvero.desktop", "[Desktop Entry]\nName=Kalvero\n"},
              {"/usr/share/mime/packages/kalvero.xml", "<mime-info/>"},
              {"/usr/share/icons/hicolor/256x256/mimetypes/application-x-kalvero-show.png", "show icon"},
              {"/usr/share/man/man1/Kalvero.1.gz", "Kalvero(1)"},
              {"/usr/share/man/man1/kvo.1.gz", "kvo(1)"},
              {"/usr/share/man/man1/Velmora.1.gz", "Velmora(1)"}}) {
            // The file is written below the temporary root, but the list gets the path without
            // that root, as an installed system would see it. The line for kvo is its digest, two
            // blanks and "/opt/bin/kvo".
            fs::create_directories(fs::path(l.systemRoot + path).parent_path());
            WriteFileBytes(l.systemRoot + path, bytes);
            systemFiles.push_back(l.systemRoot + path);
            listing += Sha256Hex(bytes) + "  " + path + "\n";
        }
        // The program folder and the three files in it are not entered in the record's list.
        // Velmora has to know these names by itself, which is why the folder still goes in the
        // test that deletes the list.
        programDir = l.programFilesDir + "/Kalvero";
        fs::create_directories(programDir);
        for (const char* file : {"Kalvero", "Kalvero.qch", "Velmora"})
            WriteFileBytes(programDir + "/" + file, "x");
        record = l.uninstallRecordDir + "/Kalvero";
        fs::create_directories(record);
        WriteFileBytes(record + "/DisplayName", "Kalvero\n");
        // This is the command the installation registered: the path of Velmora, a blank, then
        // product and rule joined by a slash. A run is accepted or refused by comparing its own
        // arguments with this line, so changing it here changes which command lines the tests may
        // use.
        WriteFileBytes(record + "/UninstallString", "/opt/Kalvero/Velmora Kalvero/Kalvero\n");
        WriteFileBytes(record + "/Files", listing);
        // The user key is a folder and each value in it is a file. A folder inside it therefore
        // plays the part of a subkey, which several tests use to make the registry step fail.
        userKey = l.userConfigDir + "/Kalvero";
        fs::create_directories(userKey);
        WriteFileBytes(userKey + "/Value", "1");
        menuEntry = l.programsDir + "/Kalvero.desktop";
        desktopEntry = l.desktopDir + "/Kalvero.desktop";
        WriteFileBytes(menuEntry, "[Desktop Entry]\n");
        WriteFileBytes(desktopEntry, "[Desktop Entry]\n");
        firewallProfile = l.firewallProfileDir + "/Kalvero";
        WriteFileBytes(firewallProfile, "[Kalvero]\n");
        commandLink = l.systemBinDir + "/kvo";  // kvo on the PATH, as the system sees it
        // create_symlink throws if the name is already taken, and several tests build this twice
        // over one root. Removing a name that does not exist is no error, so the first build
        // passes here too. The link's target carries no root prefix, so seen from the test process
        // it does not point at the kvo below the temporary root.
        fs::remove(commandLink);
        fs::create_symlink("/opt/bin/kvo", commandLink);
    }
    // The 16 paths that a complete run has to remove: seven named ones and the nine files of the
    // table. Folders shared with other programs, such as the one holding kvo, are left out and
    // checked separately.
    std::vector<std::string> All() const {
        std::vector<std::string> all = {programDir,   record,          userKey,    menuEntry,
                                        desktopEntry, firewallProfile, commandLink};
        all.insert(all.end(), systemFiles.begin(), systemFiles.end());
        return all;
    }

    // Held by reference and not owned, so the platform must outlive this object. Tests get that by
    // declaring the platform first.
    FakePlatform& platform;
    std::string programDir, record, userKey, menuEntry, desktopEntry, firewallProfile, commandLink;
    // kvo, the icon, the polkit action, the menu entry, the MIME type, the show icon and
    // the three manual pages
    std::vector<std::string> systemFiles;
};

// The words of the command line are put back together with one blank between them, so a product
// name that the shell split at its blank becomes whole again.
TEST(VelmoraCommandLine, ArgumentsAreJoinedByBlanksAndCut) {
    EXPECT_EQ(JoinCommandLine({}), QString());
    EXPECT_EQ(JoinCommandLine({"Kalvero/Kalvero"}), QStringLiteral("Kalvero/Kalvero"));
    EXPECT_EQ(JoinCommandLine({"My", "Show/Rule"}), QStringLiteral("My Show/Rule"));
    // 200 letters, one blank and 200 letters make 401 characters. The cut keeps 200 + 1 + 58 = 259
    // of them, and that is what fixes kCommandLineMax at 259.
    const QString longLine = JoinCommandLine({std::string(200, 'a'), std::string(200, 'b')});
    EXPECT_EQ(longLine.size(), kCommandLineMax);
    EXPECT_EQ(longLine, QString(200, QLatin1Char('a')) + QLatin1Char(' ') + QString(58, QLatin1Char('b')));
    // A character outside the basic plane is not split at the limit.
    const QString cut = JoinCommandLine({std::string(258, 'a') + "\xF0\x9F\x8E\xAD"});
    // The last character takes two UTF-16 units, so the line has 260. Cutting at 259 would leave
    // half of a surrogate pair, so the whole character goes and 258 remain.
    EXPECT_EQ(cut.size(), 258);
}

// The first two non-empty pieces between slashes are the product and the rule. Runs of slashes
// count as one separator and further pieces are ignored.
TEST(VelmoraCommandLine, TokensAtSlashes) {
    struct Case {
        const char* line;
        bool ok;
        const char* product;
        const char* rule;
    };
    // Both pieces must be there, so "Kalvero/" is refused. NULL in any letter case gives an empty
    // rule, but "NULLX" is an ordinary one. Blanks around a slash stay part of the names. The
    // product becomes part of paths, so dots alone, a backslash, a colon or a line break refuse
    // it, while "...x" is an ordinary name.
    const Case cases[] = {
        {"", false, "", ""},
        {"Kalvero", false, "", ""},
        {"///", false, "", ""},
        {"Kalvero/", false, "", ""},
        {"Kalvero/Kalvero", true, "Kalvero", "Kalvero"},
        {"//Kalvero///Rule/extra", true, "Kalvero", "Rule"},
        {"Kalvero/NULL", true, "Kalvero", ""},
        {"Kalvero/null", true, "Kalvero", ""},
        {"Kalvero/nUlL", true, "Kalvero", ""},
        {"Kalvero/NULLX", true, "Kalvero", "NULLX"},
        {"My Show / Rule", true, "My Show ", " Rule"},
        {"./Rule", false, "", ""},
        {"../Rule", false, "", ""},
        {"...", false, "", ""},
        {"a\\b/Rule", false, "", ""},
        {"C:/Rule", false, "", ""},
        {"a\nb/Rule", false, "", ""},
        {"...x/Rule", true, "...x", "Rule"},
    };
    for (const Case& c : cases) {
        // Both start with a text that no row expects. A rule of "NULL" must then really be written
        // as empty, and a parser that left the output alone would be noticed.
        QString product = QStringLiteral("unset"), rule = QStringLiteral("unset");
        const bool ok = ParseArguments(QString::fromUtf8(c.line), &product, &rule);
        EXPECT_EQ(ok, c.ok) << c.line;
        // The names are compared only after an accepted line. What the outputs hold after a
        // refusal is not laid down by this test.
        if (ok && c.ok) {
            EXPECT_EQ(product, QString::fromUtf8(c.product)) << c.line;
            EXPECT_EQ(rule, QString::fromUtf8(c.rule)) << c.line;
        }
    }
    // The table holds C strings, which end at the first NUL, so a name made of that character
    // cannot be written as a row and is checked directly.
    EXPECT_FALSE(IsPlainProductName(QString(QChar(0))));
}

// One message and no running check show where the refusal comes: before processes and windows are
// looked at, and before the user is asked to confirm. The lines cover a missing rule, a product
// that would climb out of its folder, and a forbidden character.
TEST(VelmoraRun, BadArgumentsStopBeforeAnyCheckOrQuestion) {
    TempDir root;
    for (const char* line : {"", "Kalvero", "../x/Rule", "a:b/Rule"}) {
        FakePlatform platform(root.path());
        Uninstaller uninstaller(platform);
        EXPECT_EQ(uninstaller.Run(QString::fromUtf8(line)), kExitError) << line;
        ASSERT_EQ(platform.shown.size(), 1u) << line;
        EXPECT_EQ(platform.shown[0].text, QStringLiteral("Erreur.\nArguments."));
        EXPECT_EQ(platform.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(platform.runningChecks, 0);
    }
}

TEST(VelmoraRun, RunningProgramBlocksOnlyWithTheExactLetterCase) {
    TempDir root;
    struct Case {
        std::vector<QString> names;
        int exit;
    };
    // The product name is searched for anywhere in a process name or window title, with its letter
    // case. The last two rows sit on either side of the limit: 247 + 7 = 254 characters end
    // exactly at it, so the name is found, while after 254 other characters it begins beyond it.
    const Case cases[] = {
        {{QStringLiteral("Files - /opt/Kalvero")}, kExitRunning},
        {{QStringLiteral("editor"), QStringLiteral("/opt/Kalvero/Kalvero")}, kExitRunning},
        {{QStringLiteral("files - /opt/kalvero"), QStringLiteral("KALVERO")}, kExitDone},
        // Only the first 254 characters of a title count.
        {{QString(254, QLatin1Char('x')) + QStringLiteral("Kalvero")}, kExitDone},
        {{QString(247, QLatin1Char('x')) + QStringLiteral("Kalvero")}, kExitRunning},
    };
    for (const Case& c : cases) {
        FakePlatform platform(root.path());
        // One root serves all rows, because no row removes anything: a run is either blocked or
        // gets no scripted answer at the confirmation, which counts as declining. Declining is not
        // an error, hence kExitDone in those rows.
        Installed installed(platform);
        platform.names = c.names;
        Uninstaller uninstaller(platform);
        EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), c.exit);
        if (c.exit == kExitRunning) {
            ASSERT_EQ(platform.shown.size(), 1u);
            EXPECT_EQ(
                platform.shown[0].text,
                QString::fromUtf8("Kalvero est en cour d'exécution.\nFermez le programme et recommencez."));
            EXPECT_EQ(platform.shown[0].icon, MessageIcon::Warning);
            EXPECT_EQ(platform.shown[0].buttons, MessageButtons::Ok);
            EXPECT_TRUE(FileExists(installed.programDir + "/Kalvero"));
        } else {
            // Declined at the confirmation: nothing removed, nothing more said.
            ASSERT_EQ(platform.shown.size(), 1u);
            EXPECT_EQ(platform.shown[0].text, kConfirm);
            EXPECT_EQ(platform.shown[0].icon, MessageIcon::Information);
            EXPECT_EQ(platform.shown[0].buttons, MessageButtons::OkCancel);
            for (const auto& path : installed.All()) EXPECT_TRUE(FileExists(path)) << path;
        }
    }
}

// The plain case that the other tests vary: one confirmation, every path gone, one closing
// message. It also checks what must not happen, namely a restart, a boot entry, or a visit to the
// user's folders that is not left again.
TEST(VelmoraRun, RemovesAWholeInstallation) {
    TempDir root;
    FakePlatform platform(root.path());
    Installed installed(platform);
    fs::create_directories(platform.layout.programFilesDir + "/Other");  // a neighbour stays
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, kDone}));
    EXPECT_EQ(platform.shown[1].icon, MessageIcon::Information);
    for (const auto& path : installed.All()) EXPECT_FALSE(FileExists(path)) << path;
    EXPECT_TRUE(FileExists(platform.layout.programFilesDir + "/Other"));
    // The folders the installation made for kvo and for the list go once empty.
    EXPECT_FALSE(FileExists(platform.layout.programFilesDir + "/bin"));
    EXPECT_FALSE(FileExists(platform.layout.uninstallRecordDir));
    // Everything could be deleted at once, so nothing waits for the next boot. That is why the
    // texts above hold no restart offer and the boot folder below is empty.
    EXPECT_FALSE(uninstaller.rebootNeeded());
    EXPECT_EQ(platform.restarts, 0);
    EXPECT_EQ(platform.userDepth, 0);
    EXPECT_TRUE(ListFolder(platform.layout.bootRemovalDir).empty());
    // Vectors compare in order, so the menu database has to be refreshed before the MIME database,
    // and each exactly once.
    EXPECT_EQ(platform.cachesUpdated,
              (std::vector<DesktopCache>{DesktopCache::DesktopDatabase, DesktopCache::MimeDatabase}));

    // With the record gone, nothing is known to be the installation's: a second run
    // removes nothing.
    FakePlatform again(root.path());
    // The answer is scripted although it should not be used. If the second run did reach the
    // confirmation, it would go on and the text check would show it.
    again.answers = {IDOK};
    Uninstaller second(again);
    EXPECT_EQ(second.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    EXPECT_EQ(again.Texts(), (std::vector<QString>{QStringLiteral("Erreur.\nArguments.")}));
    EXPECT_TRUE(again.cachesUpdated.empty());
}

// Of the folders an installation made, <prefix>/bin and the installed-programs list go
// once nothing is left in them; another program's file or record keeps each.
TEST(VelmoraRun, FoldersTheInstallationMadeGoOnlyOnceEmpty) {
    // The same run is made with and without neighbours, and the flag itself is the expected value:
    // a folder survives exactly when something of another program is left in it. The folder above
    // them stays in both cases.
    for (const bool neighbours : {false, true}) {
        SCOPED_TRACE(neighbours ? "another program's files stay" : "nothing else there");
        TempDir root;
        FakePlatform platform(root.path());
        Installed installed(platform);
        if (neighbours) {
            WriteFileBytes(platform.layout.programFilesDir + "/bin/other", "another program");
            test::WriteRecord(platform.layout, "Other", "NULL");
        }
        platform.answers = {IDOK};
        Uninstaller uninstaller(platform);
        EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
        EXPECT_EQ(FileExists(platform.layout.programFilesDir + "/bin/other"), neighbours);
        EXPECT_EQ(FileExists(platform.layout.programFilesDir + "/bin"), neighbours);
        EXPECT_EQ(FileExists(platform.layout.uninstallRecordDir + "/Other/UninstallString"), neighbours);
        EXPECT_EQ(FileExists(platform.layout.uninstallRecordDir), neighbours);
        EXPECT_TRUE(FileExists(platform.layout.programFilesDir));
    }
}

// Outside the program folder only the files Velmora knows go, and only while each is
// still the regular file whose digest the record holds.
TEST(VelmoraRun, FilesOutsideTheProgramFolderGoOnlyAsTheInstallationWroteThem) {
    TempDir root, outside;
    FakePlatform platform(root.path());
    Installed installed(platform);
    // These copies are taken before the files are changed. The indices follow the order of the
    // table in Installed.
    const std::string kvo = installed.systemFiles[0], icon = installed.systemFiles[1],
                      policy = installed.systemFiles[2], mimeType = installed.systemFiles[4];
    WriteFileBytes(kvo, "another program's kvo");
    WriteFileBytes(mimeType, "<mime-info><!-- changed since --></mime-info>");
    // The link leads to bytes with the very digest on record, so a check that read through it
    // would accept the file. Only looking at the kind of file, a link and not a regular one, keeps
    // it.
    WriteFileBytes(outside.File("icon"), "icon");  // what the record lists, but behind a link
    fs::remove(icon);
    fs::create_symlink(outside.File("icon"), icon);
    // A listed file Velmora does not know stays whatever its digest.
    fs::create_directories(root.path() + "/etc");
    // The digest added to the list is correct for this file. What protects it is that its path is
    // not one Velmora removes, so being on the list is necessary but not enough.
    WriteFileBytes(root.path() + "/etc/secret", "s");
    WriteFileBytes(installed.record + "/Files",
                   ReadFileBytes(installed.record + "/Files") + Sha256Hex("s") + "  /etc/secret\n");

    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    // What stays is named, as the program folder is when it stays.
    const QString kept = QString::fromUtf8(
                             "Ces fichiers de l'installation restent : ils ont été modifiés depuis.\n"
                             "Supprimez-les vous-même s'ils ne servent plus :\n  ") +
                         QString::fromStdString(kvo + "\n  " + icon + "\n  " + mimeType);
    // Files that were kept are a warning and not a failure, so the run goes on to the success
    // message and kExitDone. The paths are listed in the order of the record: kvo, icon, MIME
    // type.
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, kept, kDone}));
    EXPECT_EQ(platform.shown[1].icon, MessageIcon::Warning);
    EXPECT_EQ(ReadFileBytes(kvo), "another program's kvo");
    EXPECT_TRUE(FileExists(installed.commandLink)) << "the link leads to a kvo that stays";
    EXPECT_TRUE(FileExists(mimeType));
    // Only what was removed makes a cache stale: the menu entry, not the changed MIME type.
    EXPECT_EQ(platform.cachesUpdated, std::vector<DesktopCache>{DesktopCache::DesktopDatabase});
    EXPECT_TRUE(fs::is_symlink(icon));
    EXPECT_EQ(ReadFileBytes(outside.File("icon")), "icon");
    EXPECT_FALSE(FileExists(policy));
    EXPECT_TRUE(FileExists(root.path() + "/etc/secret"));
    EXPECT_FALSE(FileExists(installed.record));

    // Without the record's list nothing outside the program folder is known to be ours.
    TempDir otherRoot;
    // A root of its own is used, because the first one still holds the files that were kept. Here
    // all nine files are unchanged, so the absent list is the sole reason why they stay.
    FakePlatform again(otherRoot.path());
    Installed unlisted(again);
    fs::remove(unlisted.record + "/Files");
    again.answers = {IDOK};
    Uninstaller second(again);
    EXPECT_EQ(second.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    for (const std::string& path : unlisted.systemFiles) EXPECT_TRUE(FileExists(path)) << path;
    EXPECT_FALSE(FileExists(unlisted.programDir));
}

// BuildPaths is called without Run and with no installation in place, so it only forms names. The
// blank in the product stays in every path, and the uninstaller is the one file in the program
// folder not named after the product.
TEST(VelmoraRun, FormsTheNamedPaths) {
    TempDir root;
    FakePlatform platform(root.path());
    Uninstaller uninstaller(platform);
    ASSERT_TRUE(uninstaller.BuildPaths(QStringLiteral("Kal vero")));
    const UninstallTarget& t = uninstaller.target();
    const std::string opt = root.path() + "/opt";
    EXPECT_EQ(t.installDir.Text(), opt + "/Kal vero");
    EXPECT_EQ(t.programExe.Text(), opt + "/Kal vero/Kal vero");
    EXPECT_EQ(t.helpFile.Text(), opt + "/Kal vero/Kal vero.qch");
    EXPECT_EQ(t.uninstallerExe.Text(), opt + "/Kal vero/Velmora");
    EXPECT_EQ(t.desktopShortcut.Text(), root.path() + "/home/Desktop/Kal vero.desktop");
    EXPECT_EQ(t.startMenuShortcut.Text(), root.path() + "/home/.local/share/applications/Kal vero.desktop");
    EXPECT_EQ(t.userKeyPath.Text(), root.path() + "/home/.config/Kal vero");
    EXPECT_EQ(t.uninstallKeyPath.Text(), root.path() + "/var/lib/velmora/Kal vero");
}

// Only the product and the firewall rule that the installation's record registered are
// removed ("NULL", no rule, too): any other names on the command line are refused before
// anything is looked at, however the rights were obtained.
TEST(VelmoraRun, OnlyTheRecordedProductAndRuleAreRemoved) {
    struct Case {
        const char* line;
        const char* uninstallString;  // the record's, "" for no record at all
        bool accepted;
    };
    // The product must match, and the rule must be the recorded one with its letter case, or NULL.
    // Asking for less than was registered is allowed, asking for more is not: a record with NULL
    // refuses "Kalvero/Kalvero". The last two rows have a record whose own command names another
    // product's folder or lacks the rule, and nothing can be matched against those.
    const Case cases[] = {
        {"Kalvero/Kalvero", "/opt/Kalvero/Velmora Kalvero/Kalvero\n", true},
        {"Kalvero/NULL", "/opt/Kalvero/Velmora Kalvero/Kalvero\n", true},
        {"Kalvero/null", "/opt/Kalvero/Velmora Kalvero/NULL\n", true},
        {"Kalvero/Kalvero", "/opt/Kalvero/Velmora Kalvero/NULL\n", false},
        {"Other/openssh-server", "/opt/Kalvero/Velmora Kalvero/Kalvero\n", false},
        {"Kalvero/openssh-server", "/opt/Kalvero/Velmora Kalvero/Kalvero\n", false},
        {"Kalvero/kalvero", "/opt/Kalvero/Velmora Kalvero/Kalvero\n", false},
        {"Kalvero/NULL", "", false},
        {"Kalvero/Kalvero", "/opt/Other/Velmora Kalvero/Kalvero\n", false},
        {"Kalvero/Kalvero", "/opt/Kalvero/Velmora Kalvero\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " against " + c.uninstallString);
        TempDir root;
        FakePlatform platform(root.path());
        Installed installed(platform);
        if (*c.uninstallString == '\0') {
            fs::remove_all(installed.record);
        } else {
            WriteFileBytes(installed.record + "/UninstallString", c.uninstallString);
        }
        // Another package's firewall profile and another product's folder.
        const std::string profile = platform.layout.firewallProfileDir + "/openssh-server";
        const std::string other = platform.layout.programFilesDir + "/Other/Other";
        WriteFileBytes(profile, "[OpenSSH]\n");
        fs::create_directories(platform.layout.programFilesDir + "/Other");
        WriteFileBytes(other, "x");
        // The confirmation is answered in advance in every row. A refused line must therefore be
        // stopped by the comparison with the record, not by a dialog left unanswered.
        platform.answers = {IDOK};
        Uninstaller uninstaller(platform);
        const int code = uninstaller.Run(QString::fromUtf8(c.line));
        // The neighbours are checked in accepted rows as well: a run that removes Kalvero may not
        // touch another product or profile either.
        EXPECT_TRUE(FileExists(profile));
        EXPECT_TRUE(FileExists(other));
        if (c.accepted) {
            EXPECT_EQ(code, kExitDone);
            EXPECT_FALSE(FileExists(installed.programDir));
        } else {
            EXPECT_EQ(code, kExitError);
            EXPECT_EQ(platform.Texts(), (std::vector<QString>{QStringLiteral("Erreur.\nArguments.")}));
            EXPECT_EQ(platform.runningChecks, 0);
            for (const auto& path : installed.All()) {
                // The record is skipped because the row without one has deleted it itself.
                // Everything else must be left as it was.
                if (path != installed.record) {
                    EXPECT_TRUE(FileExists(path)) << path;
                }
            }
        }
    }
}

// The first run shows that NULL keeps the profile. The second part shows that the firewall step
// still runs with NULL: once the firewall cannot be reached, it fails for either rule.
TEST(VelmoraRun, FirewallRuleNullLeavesProfilesButNeedsThePolicy) {
    TempDir root;
    {
        FakePlatform platform(root.path());
        Installed installed(platform);
        platform.answers = {IDOK};
        Uninstaller uninstaller(platform);
        EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/null")), kExitDone);
        EXPECT_TRUE(FileExists(installed.firewallProfile));
        EXPECT_FALSE(FileExists(installed.programDir));
    }
    for (const char* line : {"Kalvero/Null", "Kalvero/Kalvero"}) {
        FakePlatform platform(root.path());
        // Builds the installation afresh over the same root. The run before it has removed
        // everything except the profile, and the failed pass of this loop leaves most files in
        // place.
        Installed installed(platform);
        platform.firewall = false;
        platform.answers = {IDOK};
        Uninstaller uninstaller(platform);
        EXPECT_EQ(uninstaller.Run(QString::fromUtf8(line)), kExitError) << line;
        EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, QStringLiteral("Erreur.\nPare-Feu.")}));
        EXPECT_TRUE(FileExists(installed.record));  // nothing after the firewall step ran
    }
    {
        // A rule without a profile is no error; a rule that is a folder is left alone.
        FakePlatform platform(root.path());
        fs::create_directories(platform.layout.firewallProfileDir + "/Folder");
        test::WriteRecord(platform.layout, "X", "Missing");
        Uninstaller uninstaller(platform);
        // The result is ignored, because this run only prepares the object: without a scripted
        // answer it goes no further than the confirmation. The firewall step is then called by
        // itself and must report success for a profile that does not exist.
        uninstaller.Run(QStringLiteral("X/Missing"));
        EXPECT_TRUE(uninstaller.RemoveFirewallRule());
    }
}

TEST(VelmoraRun, MissingShellFolderIsASystemError) {
    TempDir root;
    FakePlatform platform(root.path());
    Installed installed(platform);
    // Cleared only after the installation is built. With an empty folder the constructor would
    // form "/Kalvero.desktop" and write outside the temporary root.
    platform.layout.desktopDir.clear();
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, QStringLiteral("Erreur.\nSystème.")}));
    // The folders are checked after the confirmation but before the firewall step, so this error
    // comes while nothing has been removed yet.
    EXPECT_TRUE(FileExists(installed.firewallProfile));
}

TEST(VelmoraRun, ReadOnlyProgramFileIsRemoved) {
    TempDir root;
    FakePlatform platform(root.path());
    Installed installed(platform);
    // Neither mode may stop the removal: 0444 forbids writing and 0 forbids even opening for an
    // ordinary user. On Linux deleting a name depends on the rights of the folder, not on those of
    // the file.
    ASSERT_EQ(::chmod((installed.programDir + "/Kalvero").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((installed.programDir + "/Kalvero.qch").c_str(), 0), 0);
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    EXPECT_FALSE(FileExists(installed.programDir));
}

// A run that stops part-way keeps the record with its list of files; the next run
// finds every one of them again and removes them.
TEST(VelmoraRun, ASecondRunFinishesWhatAFailedRunLeft) {
    TempDir root;
    FakePlatform platform(root.path());
    Installed installed(platform);
    // A folder inside the user key makes the registry step fail. The files outside the program
    // folder come later in the pass, so all nine must still be there.
    fs::create_directories(installed.userKey + "/Sub");
    platform.answers = {IDOK};
    Uninstaller first(platform);
    EXPECT_EQ(first.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    for (const std::string& path : installed.systemFiles) EXPECT_TRUE(FileExists(path)) << path;

    fs::remove_all(installed.userKey + "/Sub");
    // A new platform object starts with an empty list of messages, while the root on disk carries
    // over what the first run did.
    FakePlatform again(root.path());
    again.answers = {IDOK};
    Uninstaller second(again);
    EXPECT_EQ(second.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    // The firewall profile went in the first run already. Finding it gone must not be an error, or
    // a second run could never finish.
    EXPECT_EQ(again.Texts(), (std::vector<QString>{kConfirm, kDone}));
    for (const auto& path : installed.All()) EXPECT_FALSE(FileExists(path)) << path;
}

// Reads the attributes, changes one bit and writes them back, so the other attributes are kept. It
// returns false if the path cannot be opened or the file system does not know these flags. After a
// failed read, flags holds nothing useful, and the test of done keeps it from being written.
// Setting the flag needs root, and it works on folders as well as files.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
}

// A failure at the record or at a file outside the program folder, after the program
// itself is gone: Velmora and the record naming it stay, so that once the cause is put
// right a second run of the same Velmora finishes the job.
TEST(VelmoraRun, AFailureAfterTheProgramLeavesAVelmoraThatFinishesTheJob) {
    KALVERO_REQUIRE(::geteuid() == 0, "a folder nobody may change needs root");
    struct Case {
        const char* what;
        // Returns whether the damage was really done. If it was not, the run would succeed and the
        // later checks would blame the wrong thing, so the test stops there.
        std::function<bool(FakePlatform&, const Installed&)> breakIt;
        std::function<void(FakePlatform&, const Installed&)> mendIt;
        const char* error;
    };
    const Case cases[] = {
        {"the record holds a folder of its own",
         [](FakePlatform&, const Installed& i) { return fs::create_directory(i.record + "/Extra"); },
         [](FakePlatform&, const Installed& i) { fs::remove(i.record + "/Extra"); }, "Erreur.\nRegistre."},
        {"the MIME file can be neither removed nor left to the boot",
         [](FakePlatform& p, const Installed&) {
             // Both halves are needed. With a boot folder in place, a file that cannot be deleted
             // would be left to the next boot and the run would not end in this error.
             fs::remove_all(p.layout.bootRemovalDir);
             // While a folder is immutable no name in it can be removed, not even by root. The
             // file itself stays unchanged, so its digest still matches the record.
             return SetImmutable(p.layout.systemDataDir + "/mime/packages", true);
         },
         [](FakePlatform& p, const Installed&) {
             SetImmutable(p.layout.systemDataDir + "/mime/packages", false);
             fs::create_directories(p.layout.bootRemovalDir);
         },
         "Erreur.\nFichiers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        FakePlatform platform(root.path());
        Installed installed(platform);
        ASSERT_TRUE(c.breakIt(platform, installed)) << "the file system keeps no immutable flag";
        platform.answers = {IDOK};
        Uninstaller first(platform);
        const int code = first.Run(QStringLiteral("Kalvero/Kalvero"));
        // Mended before the checks, with the exit code kept in a variable. An immutable folder
        // would otherwise stand in the way of the second run and of clearing the temporary root.
        c.mendIt(platform, installed);
        EXPECT_EQ(code, kExitError);
        EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, QString::fromUtf8(c.error)}));
        // These checks fix the order of the last steps. The program goes early, but Velmora, the
        // record's command, its list and the polkit action stay until nothing before them can fail
        // any more. Removing one of them sooner would leave a failed run that cannot be started or
        // accepted again.
        EXPECT_FALSE(FileExists(installed.programDir + "/Kalvero"));
        EXPECT_TRUE(FileExists(installed.programDir + "/Velmora"));
        EXPECT_TRUE(FileExists(installed.record + "/UninstallString"));
        EXPECT_TRUE(FileExists(installed.record + "/Files"));
        EXPECT_TRUE(FileExists(installed.systemFiles[2])) << "the polkit action, for a run with the display";

        FakePlatform again(root.path());
        again.answers = {IDOK};
        Uninstaller second(again);
        EXPECT_EQ(second.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
        EXPECT_EQ(again.Texts(), (std::vector<QString>{kConfirm, kDone}));
        for (const auto& path : installed.All()) EXPECT_FALSE(FileExists(path)) << path;
    }
}

// A shortcut that is another name of a file of the user's: the name goes, the file and
// its mode stay as they were.
TEST(VelmoraRun, AShortcutWithOtherNamesIsOnlyUnlinked) {
    TempDir root;
    FakePlatform platform(root.path());
    Installed installed(platform);
    const std::string notes = platform.layout.desktopDir + "/notes.txt";
    WriteFileBytes(notes, "my notes");
    // The file is read-only so that any attempt to make the shortcut writable first would show:
    // both names share one inode, and so one mode.
    ASSERT_EQ(::chmod(notes.c_str(), 0444), 0);
    fs::remove(installed.desktopEntry);
    ASSERT_EQ(::link(notes.c_str(), installed.desktopEntry.c_str()), 0);
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    EXPECT_FALSE(FileExists(installed.desktopEntry));
    struct stat st {};
    ASSERT_EQ(::stat(notes.c_str(), &st), 0);
    // The mask drops the bits for the kind of file and keeps the permission bits. The link count
    // below falls from 2 to 1 because one name went.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFileBytes(notes), "my notes");
}

// A show saved in the program folder keeps it: the message names the folder and what is
// in it, and no restart is offered, as a boot would not remove the folder either.
TEST(VelmoraRun, FilesOfTheUserInTheProgramFolderAreNamedAndNoRestartIsOffered) {
    TempDir root;
    FakePlatform platform(root.path());
    Installed installed(platform);
    // A file and a folder that the installation did not make. Either is enough to keep the program
    // folder, and both have to appear in the message.
    WriteFileBytes(installed.programDir + "/show.kvo", "a show");
    fs::create_directories(installed.programDir + "/backups");
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    const QString left =
        QString::fromUtf8("Le dossier ") + QString::fromStdString(installed.programDir) +
        QString::fromUtf8(
            " reste : il contient des fichiers qui ne viennent pas de l'installation.\n"
            "Déplacez-les ou supprimez-les, puis supprimez le dossier :\n  backups\n  show.kvo");
    // The warning comes before the closing message, and the run still counts as done. Names are
    // listed in sorted order, so "backups" stands before "show.kvo" whatever order the file system
    // gives.
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, left, kDone}));
    EXPECT_EQ(platform.shown[1].icon, MessageIcon::Warning);
    EXPECT_FALSE(uninstaller.rebootNeeded());
    EXPECT_TRUE(ListFolder(platform.layout.bootRemovalDir).empty());
    std::vector<std::string> remaining = ListFolder(installed.programDir);
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, (std::vector<std::string>{"backups", "show.kvo"}));
    EXPECT_EQ(ReadFileBytes(installed.programDir + "/show.kvo"), "a show");
    // A kept program folder does not hold up the rest: the files outside it and the record go as
    // in a complete run.
    for (const std::string& path : installed.systemFiles) EXPECT_FALSE(FileExists(path)) << path;
    EXPECT_FALSE(FileExists(installed.record));
}

// An installation from the package is the package manager's to remove: Velmora says so
// and changes nothing, so that the manager's list of files stays true.
TEST(VelmoraRun, APackageInstallationIsLeftToThePackageManager) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> packages;
        bool left;
    };
    // What decides is who holds the program file itself. A package that holds just the help file
    // does not make the installation the package manager's.
    const Case cases[] = {
        {"the package holds the program", {{"/opt/Kalvero/Kalvero", "kalvero"}}, true},
        {"a package holds only another file", {{"/opt/Kalvero/Kalvero.qch", "kalvero"}}, false},
        {"no package", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        FakePlatform platform(root.path());
        Installed installed(platform);
        platform.packages = c.packages;
        platform.answers = {IDOK};
        Uninstaller uninstaller(platform);
        const int code = uninstaller.Run(QStringLiteral("Kalvero/Kalvero"));
        // Exactly one question, and with the path as the system sees it, without the temporary
        // root, since that is the form a package's list would contain.
        EXPECT_EQ(platform.asked, std::vector<std::string>{"/opt/Kalvero/Kalvero"});
        if (c.left) {
            // The refusal comes before the confirmation: the scripted OK is not used and the
            // package message is the only text shown.
            EXPECT_EQ(code, kExitError);
            EXPECT_EQ(platform.Texts(),
                      (std::vector<QString>{QString::fromUtf8(
                          "Kalvero a été installé par le gestionnaire de paquets (paquet kalvero).\n"
                          "Désinstallez-le avec celui-ci, par exemple :\nsudo apt remove kalvero")}));
            for (const auto& path : installed.All()) EXPECT_TRUE(FileExists(path)) << path;
        } else {
            EXPECT_EQ(code, kExitDone);
            for (const auto& path : installed.All()) EXPECT_FALSE(FileExists(path)) << path;
        }
    }
}

TEST(VelmoraRun, UserKeyWithSubkeysIsARegistryErrorAndTheRecordStays) {
    TempDir root;
    FakePlatform platform(root.path());
    Installed installed(platform);
    fs::create_directories(installed.userKey + "/Sub");
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, QStringLiteral("Erreur.\nRegistre.")}));
    // The record lists what is still to remove, for the next run.
    EXPECT_TRUE(FileExists(installed.record + "/Files"));
    // The gone profile, the whole key and the remaining menu entry together show the order of the
    // steps: firewall, then the user key, then the shortcuts. A failure ends the pass where it
    // happens.
    EXPECT_FALSE(FileExists(installed.firewallProfile));
    // The subkey is noticed before any value is deleted. Otherwise the key would be left half
    // empty, although the step reported an error.
    EXPECT_TRUE(FileExists(installed.userKey + "/Value"));  // the key is left whole
    EXPECT_TRUE(FileExists(installed.menuEntry));
    // The user's folders are left again on the failing path too. If they were not, later work
    // would go on with the wrong rights.
    EXPECT_EQ(platform.userDepth, 0);
}

TEST(VelmoraRun, LinksAreRemovedAsLinksNeverThroughThem) {
    TempDir root, outside;
    FakePlatform platform(root.path());
    Installed installed(platform);
    const std::string target = outside.File("precious");
    WriteFileBytes(target, "keep");
    // Mode 0400 marks the target: a chmod through one of the links would change it, and the check
    // at the end would see that.
    ASSERT_EQ(::chmod(target.c_str(), 0400), 0);
    fs::create_directories(outside.File("dir"));
    WriteFileBytes(outside.File("dir/Value"), "keep");
    // Shortcuts, a program file and a registry value that are links to files outside.
    for (const std::string& link : {installed.menuEntry, installed.desktopEntry,
                                    installed.programDir + "/Kalvero", installed.record + "/Link"}) {
        // "Link" does not exist in the record yet, so removing it does nothing there. For the
        // other three the real file makes room for the link.
        fs::remove(link);
        fs::create_symlink(target, link);
    }
    // A user key that is a link to a folder outside is not a key: nothing inside it goes.
    fs::remove_all(installed.userKey);
    fs::create_directory_symlink(outside.File("dir"), installed.userKey);

    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    // A user key that is a link counts as no key at all, so it is not an error and the pass runs
    // to its end.
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    EXPECT_FALSE(FileExists(installed.menuEntry));
    EXPECT_FALSE(FileExists(installed.desktopEntry));
    EXPECT_FALSE(FileExists(installed.programDir));
    EXPECT_FALSE(FileExists(installed.record));
    EXPECT_EQ(ReadFileBytes(target), "keep");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);  // clearing attributes did not reach the target
    EXPECT_EQ(ReadFileBytes(outside.File("dir/Value")), "keep");
}

TEST(VelmoraRun, LinkedProgramFolderIsNeverEntered) {
    TempDir root, outside;
    FakePlatform platform(root.path());
    // The files behind the link have exactly the names that Velmora deletes from a program folder.
    // Nothing but refusing to go through the link keeps them.
    for (const char* file : {"Kalvero", "Kalvero.qch", "Velmora"}) WriteFileBytes(outside.File(file), "keep");
    fs::create_directory_symlink(outside.path(), platform.layout.programFilesDir + "/Kalvero");
    // The record is written by hand instead of building Installed, whose constructor would write
    // its own files through the link into the outside folder.
    test::WriteRecord(platform.layout);
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    // A link in place of the folder is not a failure either: the run ends as done, and all three
    // files behind it must still be there.
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    for (const char* file : {"Kalvero", "Kalvero.qch", "Velmora"})
        EXPECT_TRUE(FileExists(outside.File(file)));
}

// The program itself cannot be removed at once (an immutable file, which Velmora leaves
// alone because it has a second name), so its removal and then the folder's wait for
// the next boot and the restart is offered.
class VelmoraRestart : public ::testing::Test {
protected:
    void SetUp() override {
        KALVERO_REQUIRE(::geteuid() == 0, "an immutable file needs root");
        installed = std::make_unique<Installed>(platform);
        program = installed->programDir + "/Kalvero";
        // The second name has to be made before the flag is set, because the kernel refuses a new
        // hard link to an immutable file.
        ASSERT_EQ(::link(program.c_str(), (root.path() + "/second-name").c_str()), 0);
        ASSERT_TRUE(SetImmutable(program, true)) << "the file system keeps no immutable flag";
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early. A path that is still empty means the flag
        // was never set. It has to be cleared here, since the members, and with them the temporary
        // root, are destroyed only afterwards.
        if (!program.empty()) SetImmutable(program, false);
    }
    // The order of these members matters: the platform is built from the root's path, and the
    // installation refers to the platform. Destruction goes the other way round.
    TempDir root;
    FakePlatform platform{root.path()};
    std::unique_ptr<Installed> installed;
    std::string program;
};

TEST_F(VelmoraRestart, DecliningStillEndsInSuccess) {
    // The answers are used in order: OK to the removal, then Cancel to the restart. Without the
    // restart the pass still ends in success, because the removal is already written down for the
    // next boot.
    platform.answers = {IDOK, IDCANCEL};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, kRestartOffer, kDone}));
    EXPECT_EQ(platform.shown[1].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(platform.restarts, 0);
    const std::string conf = ReadFileBytes(platform.layout.bootRemovalDir + "/velmora-Kalvero.conf");
    // Both lines are searched for as one text, so the folder's line must directly follow the
    // file's. An "r" line removes a folder only when it is empty, so the program has to go first.
    EXPECT_NE(conf.find(BootRemovalLine(program) + BootRemovalLine(installed->programDir)),
              std::string::npos);
    // The file also names itself, so the boot that carries out the removal clears the instruction
    // too. It would otherwise stay and act on a later installation at the same path.
    EXPECT_NE(conf.find(BootRemovalLine(platform.layout.bootRemovalDir + "/velmora-Kalvero.conf")),
              std::string::npos);
    EXPECT_FALSE(FileExists(installed->programDir + "/Kalvero.qch"));
    EXPECT_TRUE(FileExists(root.path() + "/second-name"));
}

TEST_F(VelmoraRestart, AcceptedRestartIsRequested) {
    platform.answers = {IDOK, IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    EXPECT_EQ(platform.restarts, 1);
    // The closing message appears even though a restart was requested, and the request is made
    // exactly once.
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, kRestartOffer, kDone}));
}

TEST_F(VelmoraRestart, FailedRestartIsAnError) {
    platform.answers = {IDOK, IDOK};
    // The restart is refused by the system after the user agreed to it. The error takes the place
    // of the closing message, so the user is not told that all went well.
    platform.restartResult = false;
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    EXPECT_EQ(platform.Texts(),
              (std::vector<QString>{kConfirm, kRestartOffer, QString::fromUtf8("Erreur.\nRedémarrage.")}));
}

TEST_F(VelmoraRestart, UnwritableBootEntriesAreAFilesError) {
    // With no folder to write to, the removal can neither happen now nor be left to the boot. That
    // makes it an error, and no restart is offered, since it would achieve nothing.
    fs::remove_all(platform.layout.bootRemovalDir);
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, QStringLiteral("Erreur.\nFichiers.")}));
}

TEST(VelmoraBootRemoval, LinesQuoteEveryPath) {
    // The five dashes leave the mode, user, group, age and argument fields at their defaults.
    EXPECT_EQ(BootRemovalLine("/opt/Kalvero/Velmora"), "r \"/opt/Kalvero/Velmora\" - - - - -\n");
    // The path is escaped twice, once as a glob pattern and once as a quoted string. A star
    // becomes backslash star for the pattern, and the quoting doubles that backslash. A single
    // backslash turns into two and then four. The percent sign is doubled because it starts a
    // specifier, and the line break is written as x0a so that the entry stays on one line.
    EXPECT_EQ(BootRemovalLine("/opt/My Show%h/a\"b\\c\n*"),
              "r \"/opt/My Show%%h/a\\\"b\\\\\\\\c\\x0a\\\\*\" - - - - -\n");
}

TEST(VelmoraBootRemoval, SystemdTmpfilesReadsTheLines) {
    KALVERO_REQUIRE(::access("/usr/bin/systemd-tmpfiles", X_OK) == 0, "systemd-tmpfiles is not installed");
    TempDir root;
    // One name with everything that means something to systemd-tmpfiles: a blank, a specifier, a
    // quote, a backslash and the pattern characters.
    const std::string weird = "/opt/My Show%h \"x\\y*[a]?";
    fs::create_directories(root.path() + weird);
    WriteFileBytes(root.path() + weird + "/Velmora", "x");
    WriteFileBytes(root.path() + "/opt/keep", "x");
    // Read as a pattern, the backslash would vanish before the y, the star would match Z, [a] the
    // letter a, and the question mark 1. This file must therefore survive.
    WriteFileBytes(root.path() + "/opt/My Show%h \"xyZa1", "x");  // what the unescaped pattern would match
    const std::string conf = root.File("velmora-test.conf");
    // The lines carry no root prefix, as the --root option supplies it. The file's line comes
    // before the folder's, which has to be empty to go.
    WriteFileBytes(conf, BootRemovalLine(weird + "/Velmora") + BootRemovalLine(weird));
    const RunResult run =
        RunProgram({"/usr/bin/systemd-tmpfiles", "--remove", "--root=" + root.path(), conf});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The folder can only be gone if its file went before it, so this one check covers both lines.
    EXPECT_FALSE(FileExists(root.path() + weird));
    EXPECT_TRUE(FileExists(root.path() + "/opt/keep"));
    EXPECT_TRUE(FileExists(root.path() + "/opt/My Show%h \"xyZa1"));
}

// Raised for another user, the user's folders are worked on with that user's rights: a
// shortcut the user cannot remove is an error, and it is never handed to the boot-time
// removal that runs as root.
TEST(VelmoraUserFolders, UserRightsApplyAndNothingIsScheduledForThem) {
    KALVERO_REQUIRE(::geteuid() == 0, "needs root to act as another user");
    TempDir root;
    // The other user has to be able to pass through the root folder. Otherwise every access would
    // fail there and the test would not show which rights are missing further down.
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    FakePlatform platform(root.path());
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        ::chmod(entry.path().c_str(), 0755);  // readable, but writable by root only
    }
    Installed installed(platform);
    // Only the ids used for file access change. The process stays root otherwise, which is why
    // leaveUser can set them back, while the kernel stops granting root's override on files as
    // soon as the file-system user is not 0.
    platform.enterUser = [] {
        ::setfsgid(65534);
        ::setfsuid(65534);
        return true;
    };
    platform.leaveUser = [] {
        ::setfsuid(0);
        ::setfsgid(0);
    };
    platform.answers = {IDOK};
    Uninstaller uninstaller(platform);
    EXPECT_EQ(uninstaller.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    // The user key (root's folder) could not be deleted as the user either.
    EXPECT_EQ(platform.Texts(), (std::vector<QString>{kConfirm, QStringLiteral("Erreur.\nRegistre.")}));
    // An id of -1 is not valid, so the call changes nothing and returns the current one. 0 shows
    // that root's rights are back after the failed run.
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);

    // Without the key the shortcuts come next: removal refused, no boot entry.
    fs::remove_all(installed.userKey);
    FakePlatform second(root.path());
    // The actions are copied because each platform object starts with its own. Without them this
    // run would work on the folders as root and succeed.
    second.enterUser = platform.enterUser;
    second.leaveUser = platform.leaveUser;
    second.answers = {IDOK};
    Uninstaller again(second);
    EXPECT_EQ(again.Run(QStringLiteral("Kalvero/Kalvero")), kExitError);
    EXPECT_EQ(second.Texts(), (std::vector<QString>{kConfirm, QStringLiteral("Erreur.\nRaccourcis.")}));
    EXPECT_TRUE(FileExists(installed.menuEntry));
    // The program's own files may be left to the boot when they resist, but the user's shortcuts
    // may not: as root, the boot would remove what this user has no right to remove.
    EXPECT_TRUE(ListFolder(second.layout.bootRemovalDir).empty());
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
    for (const std::string& path : installed.systemFiles) EXPECT_TRUE(FileExists(path)) << path;

    // Once the user may remove the shortcuts, a third run removes every file on the record.
    for (const std::string* folder : {&second.layout.programsDir, &second.layout.desktopDir}) {
        // Only the two folders change owner, while the shortcuts in them still belong to root.
        // That is enough, since removing a name takes write permission on the folder alone.
        ASSERT_EQ(::chown(folder->c_str(), 65534, 65534), 0);
    }
    FakePlatform third(root.path());
    third.enterUser = platform.enterUser;
    third.leaveUser = platform.leaveUser;
    third.answers = {IDOK};
    Uninstaller last(third);
    EXPECT_EQ(last.Run(QStringLiteral("Kalvero/Kalvero")), kExitDone);
    EXPECT_EQ(third.Texts(), (std::vector<QString>{kConfirm, kDone}));
    // The list includes the user key, which the test removed itself before the second run. For
    // that path the check just says that it was not created again.
    for (const auto& path : installed.All()) EXPECT_FALSE(FileExists(path)) << path;
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
}

}  // namespace
}  // namespace velmora
