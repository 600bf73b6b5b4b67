// The one interface between Velmora's steps and the system: message boxes, the
// running check, the folders it works in, the firewall, user file access and restart.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace velmora {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

enum class MessageIcon { Error, Warning, Information };
enum class MessageButtons { Ok, OkCancel };

// What the desktop derives from the files an installation puts in the system's data
// folder, and has to be brought up to date once such a file is gone.
enum class DesktopCache {
    None,
    MimeDatabase,     // from <data>/mime/packages
    DesktopDatabase,  // the MIME types of <data>/applications
};

// Every folder Velmora forms a path in. An empty desktop or programs folder means the
// shell folder could not be found.
struct PlatformLayout {
    std::string systemRoot;          // the folder standing for "/" ("" on a real system)
    std::string programFilesDir;     // install prefix; the program's folder is inside
    std::string systemDataDir;       // /usr/share: menu entries, icons, polkit actions
    std::string systemBinDir;        // /usr/bin: the link that puts kvo on the PATH
    std::string desktopDir;          // invoking user's XDG desktop folder
    std::string programsDir;         // invoking user's $XDG_DATA_HOME/applications
    std::string userConfigDir;       // invoking user's $XDG_CONFIG_HOME, one folder per product
    std::string uninstallRecordDir;  // the installed-programs list, one folder per product
    std::string firewallProfileDir;  // firewall application profiles
    std::string bootRemovalDir;      // systemd-tmpfiles entries run at the next boot
};

class UninstallPlatform {
public:
    virtual ~UninstallPlatform() = default;

    // Shows a message box with caption "Velmora" and no owner; answers IDOK or IDCANCEL.
    virtual int MessageBox(const QString& text, MessageIcon icon, MessageButtons buttons) = 0;

    // Titles of the top-level windows (at most 254 characters each) and the names of the
    // running processes other than this one and its ancestors.
    virtual std::vector<QString> RunningNames() = 0;

    virtual const PlatformLayout& Layout() = 0;

    // The firewall policy object can be created.
    virtual bool FirewallPolicyAvailable() = 0;

    // File access in the invoking user's folders goes through that user's rights while
    // the program runs raised; LeaveUserFolders returns to its own.
    virtual bool EnterUserFolders() = 0;
    virtual void LeaveUserFolders() = 0;

    // Asks the system to restart; true when the request was accepted.
    virtual bool RestartSystem() = 0;

    // Brings the cache up to date from the system data folder, where the tool that makes
    // it is installed. A cache that cannot be brought up to date is no error.
    virtual void UpdateDesktopCache(DesktopCache cache) = 0;

    // The package the package manager installed the file from (`path` as it lies on the
    // system, below the stand-in root where there is one); empty when no package holds
    // it or there is no package manager to ask.
    virtual std::string PackageOwning(const std::string& path) = 0;
};

}  // namespace velmora
