// Velmora's pass over an installed program: read the command line, check that the
// program is not running, ask, and remove its firewall rule, keys, shortcuts and files.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "uninstaller/uninstall_platform.h"

namespace velmora {

inline constexpr int kCommandLineMax = 259;  // characters, without the terminator
inline constexpr int kWindowTitleMax = 254;

inline constexpr int kExitDone = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitRunning = 2;
inline constexpr int kExitSystem = -1;  // 255 as the parent process sees it

// A path formed inside a folder: the folder it was formed in, then the names below it.
// Only `base` may be reached through symbolic links; every name below is opened
// without following one, so the path never leaves `base`.
struct FormedPath {
    std::string base;
    std::vector<std::string> names;
    std::string Text() const;
};

// A file the installation placed outside the program folder, with the SHA-256 that the
// installation's record holds for it (lower-case hexadecimal).
struct RecordedFile {
    FormedPath path;
    std::string sha256;
    DesktopCache cache = DesktopCache::None;  // made from this file, stale once it is gone
    bool afterRecord = false;                 // removed only once the record is gone
};

// What became of a file the record lists.
enum class RecordedFileOutcome {
    Removed,  // removed, or left to the next boot
    Missing,  // not there
    Kept,     // something else is there now: changed since, a link, not a file
};

// The names and paths of one pass. The two keys are folders: the user's configuration
// folder of the product and its entry in the installed-programs list.
struct UninstallTarget {
    QString productName;
    QString firewallRuleName;  // empty when the command line said "NULL"
    FormedPath installDir;
    FormedPath programExe;
    FormedPath helpFile;
    FormedPath uninstallerExe;
    FormedPath desktopShortcut;
    FormedPath startMenuShortcut;
    FormedPath userKeyPath;
    FormedPath uninstallKeyPath;
    std::vector<RecordedFile> recordedFiles;  // in the order they are removed
};

// The program's arguments joined by single blanks, cut to kCommandLineMax characters.
QString JoinCommandLine(const std::vector<std::string>& args);

// Cuts the command line into the product name and the firewall rule name; false when
// either is missing or the product name cannot name a single folder.
bool ParseArguments(const QString& commandLine, QString* productName, QString* firewallRuleName);

// True when the name names a single folder: not empty, not "." or "..", and without
// "/", "\", ":", NUL or a line break.
bool IsPlainProductName(const QString& name);

// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// One systemd-tmpfiles line that removes the path (a file or an empty folder) at boot.
std::string BootRemovalLine(const std::string& path);

class Uninstaller {
public:
    explicit Uninstaller(UninstallPlatform& platform) : platform_(platform) {}

    // The whole pass from reading the command line on (the toolkit is already
    // started); answers the exit code.
    int Run(const QString& commandLine);

    // The steps' operations, public for the tests.
    bool BuildPaths(const QString& productName);
    bool RegistryKeyExists(const FormedPath& key);
    bool DeleteRegistryKey(const FormedPath& keyPath);
    bool RemoveFirewallRule();
    bool DeleteOrSchedule(const FormedPath& path, bool userFolder);
    bool RemoveOrScheduleDir(const FormedPath& path);
    // True when the installation's record of the product registered this command line:
    // the same product and firewall rule (or no rule, "NULL"). Nothing else is removed.
    bool MatchesRecord(const QString& productName, const QString& firewallRuleName);
    // Reads which of the files it knows the installation's record lists, with their
    // digests, before the record goes.
    void ReadRecordedFiles();
    // Removes the file only while it is a regular file (not a link) with the recorded
    // digest; anything else there is left alone and is no error.
    bool RemoveRecordedFile(const RecordedFile& file, RecordedFileOutcome& outcome);
    bool RestartSystem() { return platform_.RestartSystem(); }
    // Removes the links that put kvo and Kalvero on the PATH while each leads to the
    // installed program and that program is gone: a link left to another program stays.
    void RemoveCommandLinks();
    // Removes the folders the installation made that are left empty: <prefix>/bin where
    // the record lists kvo there, and the installed-programs list.
    void RemoveEmptyFolders();
    // The package the package manager installed the program from, "" when it did not.
    std::string InstallingPackage();
    // The names left in the program folder that are not the installation's (a show
    // saved there), at most `most` of them; empty when the folder is gone or empty.
    std::vector<std::string> LeftInProgramFolder(std::size_t most);

    const UninstallTarget& target() const { return target_; }
    bool rebootNeeded() const { return rebootNeeded_; }

private:
    int Fail(const char* text, int code);
    bool ScheduleAtBoot(const std::string& path);
    bool IsScheduled(const std::string& path) const;

    UninstallPlatform& platform_;
    UninstallTarget target_;
    bool rebootNeeded_ = false;
    std::vector<std::string> bootLines_;
    std::vector<std::string> scheduled_;  // the paths of bootLines_
};

}  // namespace velmora
