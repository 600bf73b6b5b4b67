// Velmora's platform on a Linux desktop: Qt message boxes, X11 window titles and
// process names, XDG folders of the invoking user, ufw profiles, systemd-tmpfiles and
// systemd-logind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "uninstaller/uninstall_platform.h"

namespace velmora {

// The user on whose behalf Velmora runs: the one who asked for raised rights through
// pkexec or sudo, or else the user it runs as.
struct InvokingUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // the user's groups, taken in place of root's when raised
    std::string home;
    bool raised = false;  // running as root for another user
    bool found = false;
};

InvokingUser FindInvokingUser();

// Gives the calling thread the invoking user's file rights (file-system uid and gid)
// and the process the user's groups in place of its own, until Leave or destruction.
// Does nothing unless the program runs raised for that user.
class UserRights {
public:
    UserRights() = default;
    UserRights(const UserRights&) = delete;
    UserRights& operator=(const UserRights&) = delete;
    ~UserRights() { Leave(); }

    // False when the rights could not be taken completely; nothing is then changed.
    bool Enter(const InvokingUser& user);
    void Leave();

private:
    bool entered_ = false;
    std::vector<gid_t> ownGroups_;
};

// Folders of the system under `root` ("" for the real one) and of the user. The user's
// own settings (the desktop folder's name) are read with the user's rights.
PlatformLayout DetectLayout(const std::string& root, const InvokingUser& user);

// The desktop folder named in an xdg-user-dirs file's text, "" when it names none.
std::string DesktopDirFromUserDirs(const std::string& text, const std::string& home);

// Answers for a run under test: only a build with the test hooks reads them, and only
// from a root-owned file that nobody else can change, named by VELMORA_TEST_SCRIPT,
// when the program runs as root of its own accord (not through pkexec or sudo).
struct TestScript {
    bool active = false;
    std::string root;              // "root=": system folders under this folder
    std::vector<int> answers;      // "answer=OK|CANCEL", in order, for OK/Cancel boxes
    std::string log;               // "log=": every message box is appended here
    bool restartSucceeds = false;  // "restart=ok|fail"
    std::size_t nextAnswer = 0;
};

TestScript LoadTestScript();

// True when the toolkit can start: a platform plugin was chosen, or a display is reachable.
bool GuiCanStart();

class LinuxPlatform : public UninstallPlatform {
public:
    LinuxPlatform(PlatformLayout layout, InvokingUser user, TestScript script);

    int MessageBox(const QString& text, MessageIcon icon, MessageButtons buttons) override;
    std::vector<QString> RunningNames() override;
    const PlatformLayout& Layout() override { return layout_; }
    bool FirewallPolicyAvailable() override { return true; }
    bool EnterUserFolders() override;
    void LeaveUserFolders() override;
    bool RestartSystem() override;
    void UpdateDesktopCache(DesktopCache cache) override;
    std::string PackageOwning(const std::string& path) override;

private:
    PlatformLayout layout_;
    InvokingUser user_;
    TestScript script_;
    UserRights rights_;
};

// X11 top-level window titles, cut to 254 characters; none when no display is reachable.
std::vector<QString> X11WindowTitles();
bool X11DisplayReachable();

// comm and argv[0] of every process except this one and its ancestors.
std::vector<QString> ProcessNames();

}  // namespace velmora
