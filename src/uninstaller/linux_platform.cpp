/*
 * Gives the uninstaller its view of a Linux system: who started it, which folders apply, what is
 * running, and how to ask, restart and refresh desktop caches. FindInvokingUser comes first; its
 * result feeds DetectLayout, and both go into LinuxPlatform. When root acts for another user,
 * UserRights switches the identity used for file access, and Enter must be paired with Leave.
 * System tools run through RunTool or ReadTool with a fixed environment. An active test script
 * replaces the message boxes and the restart with prepared answers.
 */
#include "uninstaller/linux_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QMessageBox>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "uninstaller/uninstaller.h"

#ifndef KALVERO_INSTALL_PREFIX
// DetectLayout puts the system root in front of this path: a root of /tmp/x gives /tmp/x/opt, an
// empty root plain /opt.
#define KALVERO_INSTALL_PREFIX "/opt"
#endif
#ifndef VELMORA_RECORD_DIR
#define VELMORA_RECORD_DIR "/var/lib/velmora"
#endif

namespace velmora {

namespace {

// Reads a small regular file without following a link and without blocking on a FIFO.
bool ReadSmallFile(const std::string& path, std::string* text, std::size_t limit = 65536) {
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK lets the open of a
    // FIFO return at once, so that the type check below can turn it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The type is asked of the open descriptor, not of the path, so it describes the very file
    // that is read, even if the name is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    text->clear();
    char buffer[4096];
    // A file longer than the limit is cut, not refused: reading ends once the text has reached the
    // limit, and the answer is still true.
    while (ok && text->size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// Reads a /proc file, which reports a size of 0 and may hold NUL bytes.
std::string ReadProcFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A process can end between being listed and being read; its files then count as empty.
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // A relative value counts as unset, so callers fall back to their defaults.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

bool ParseId(const char* text, unsigned long* id) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    // strtoul reports overflow through errno alone, so it must be cleared first.
    errno = 0;
    *id = std::strtoul(text, &end, 10);
    // The number has to reach to the end of the text: 1000 passes, 12a does not. ProcessNames
    // relies on this to pass over entries of /proc such as self.
    return errno == 0 && *end == '\0';
}

// The groups of the account, as the system's group database lists them.
std::vector<gid_t> GroupsOf(const passwd& pw) {
    constexpr int kMostGroups = 65536;  // the kernel's limit
    int count = 16;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        // A failed call normally leaves the needed number in count: for 40 groups the first try
        // with 16 sets count to 40 and the second succeeds. If count did not grow, the size is
        // doubled so that the loop moves on.
        if (count <= static_cast<int>(groups.size())) count = static_cast<int>(groups.size()) * 2;
        // Without the list the user keeps only the primary group: never more rights.
        if (count > kMostGroups) return {pw.pw_gid};
        groups.resize(static_cast<std::size_t>(count));
    }
    // On success count holds the number really filled in, which can be smaller than the buffer.
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

std::vector<gid_t> ProcessGroups() {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    // The set may change between the two calls; a list that could not be read in full is dropped,
    // not used in part.
    if (count > 0 && ::getgroups(count, groups.data()) != count) groups.clear();
    return groups;
}

// Compares the lists as sets, since neither order nor repeats carry meaning: {27, 4, 27} equals
// {4, 27}.
bool SameGroups(std::vector<gid_t> a, std::vector<gid_t> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return a == b;
}

// Runs a system tool (an absolute path) with fixed arguments, a plain environment and no
// input or output, and waits for it: nothing of the invoking user's environment reaches
// a program that runs as root.
void RunTool(const std::vector<std::string>& args) {
    // A tool that is not installed is skipped silently; the caller gets no word of it.
    if (args.empty() || ::access(args[0].c_str(), X_OK) != 0) return;
    std::vector<char*> argv;
    // The pointers lead into args, which outlives the spawn.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale[] = "LC_ALL=C";
    char* envp[] = {path, locale, nullptr};
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                           fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp) == 0) {
        int status = 0;
        // Waiting collects the child, so no zombie stays behind; a signal only restarts the wait.
        // The exit status is not used.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::posix_spawn_file_actions_destroy(&actions);
}

// Runs a system tool as RunTool does and answers what it wrote to its standard output
// (at most `limit` bytes); false when it could not run or did not exit with 0.
bool ReadTool(const std::vector<std::string>& args, std::string& out, std::size_t limit = 1 << 20) {
    out.clear();
    if (args.empty() || ::access(args[0].c_str(), X_OK) != 0) return false;
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale[] = "LC_ALL=C";
    char* envp[] = {path, locale, nullptr};
    int pipeFds[2];
    // Both ends close on exec, so the child keeps just the copy that dup2 makes as its standard
    // output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end is closed by now; while it stayed open, read would wait for more and
    // not report the end of the output.
    char buffer[4096];
    for (;;) {
        const ssize_t n = started ? ::read(pipeFds[0], buffer, sizeof buffer) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output beyond the limit is read and thrown away, because a tool facing a full pipe would
        // block and the wait below would not end.
        if (out.size() < limit) out.append(buffer, std::min(static_cast<std::size_t>(n), limit - out.size()));
    }
    ::close(pipeFds[0]);
    if (!started) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A tool ended by a signal counts as failed, whatever it wrote before.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pid_t ParentOf(pid_t pid) {
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    // 0 stands for "no parent known" and ends the walk in ProcessNames.
    if (close == std::string::npos) return 0;
    int ppid = 0;
    char state = 0;
    // Scanning starts after the last parenthesis: "42 (a) b) S 7" leaves " S 7", so the parent is
    // 7.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return 0;
    return ppid;
}

}  // namespace

InvokingUser FindInvokingUser() {
    InvokingUser user;
    unsigned long id = 0;
    // The two variables count only when the real and effective user are both root. PKEXEC_UID is
    // asked first, and SUDO_UID when that is missing or no number. An id of 0 means root started
    // the program itself, which is handled as an ordinary user below.
    if (::getuid() == 0 && ::geteuid() == 0 &&
        (ParseId(std::getenv("PKEXEC_UID"), &id) || ParseId(std::getenv("SUDO_UID"), &id)) && id != 0) {
        const passwd* pw = ::getpwuid(static_cast<uid_t>(id));
        // Without an account or an absolute home folder the user is returned unfilled, rather than
        // falling back to root's own folders.
        if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') return user;
        user.uid = pw->pw_uid;
        user.gid = pw->pw_gid;
        user.groups = GroupsOf(*pw);
        user.home = pw->pw_dir;
        user.raised = true;
        user.found = true;
        return user;
    }
    user.uid = ::getuid();
    user.gid = ::getgid();
    user.home = AbsoluteEnv("HOME");
    if (user.home.empty()) {
        const passwd* pw = ::getpwuid(user.uid);
        if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') user.home = pw->pw_dir;
    }
    user.found = !user.home.empty();
    return user;
}

// Finds the desktop folder in the text of user-dirs.dirs. Lines that are comments, other keys or
// not in double quotes are passed over, and the first usable entry wins; an empty answer makes
// DetectLayout take Desktop below the home folder.
std::string DesktopDirFromUserDirs(const std::string& text, const std::string& home) {
    for (std::string line : Lines(text)) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        static const std::string kKey = "XDG_DESKTOP_DIR=";
        if (line.compare(0, kKey.size(), kKey) != 0) continue;
        std::string value = line.substr(kKey.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
            value.pop_back();
        }
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                path += value[++i];
            } else {
                path += value[i];
            }
        }
        if (path == "$HOME") return home;
        // Position 5 is the slash after $HOME, which is kept: "$HOME/Desk" with the home /home/u
        // gives /home/u/Desk.
        if (path.compare(0, 6, "$HOME/") == 0) return home + path.substr(5);
        if (!path.empty() && path[0] == '/') return path;
    }
    return {};
}

PlatformLayout DetectLayout(const std::string& root, const InvokingUser& user) {
    PlatformLayout layout;
    layout.systemRoot = root;
    layout.programFilesDir = root + KALVERO_INSTALL_PREFIX;
    layout.systemDataDir = root + "/usr/share";
    layout.systemBinDir = root + "/usr/bin";
    layout.uninstallRecordDir = root + VELMORA_RECORD_DIR;
    layout.firewallProfileDir = root + "/etc/ufw/applications.d";
    layout.bootRemovalDir = root + "/etc/tmpfiles.d";
    // Without a user the system folders are still filled in and the user's stay unset. The user's
    // folders do not take the root prefix.
    if (!user.found) return layout;

    // Raised through pkexec the environment is the system's, so the user's folders are
    // the XDG defaults below the user's home; otherwise the environment names them.
    std::string configHome = user.raised ? std::string() : AbsoluteEnv("XDG_CONFIG_HOME");
    std::string dataHome = user.raised ? std::string() : AbsoluteEnv("XDG_DATA_HOME");
    if (configHome.empty()) configHome = user.home + "/.config";
    if (dataHome.empty()) dataHome = user.home + "/.local/share";
    layout.userConfigDir = configHome;
    layout.programsDir = dataHome + "/applications";

    // Read as the user: a configuration folder that leads to another user's settings
    // must not be read with root's rights. Without the user's rights the desktop folder
    // stays unknown.
    UserRights rights;
    if (!rights.Enter(user)) return layout;
    std::string userDirs;
    if (ReadSmallFile(configHome + "/user-dirs.dirs", &userDirs)) {
        layout.desktopDir = DesktopDirFromUserDirs(userDirs, user.home);
    }
    if (layout.desktopDir.empty()) layout.desktopDir = user.home + "/Desktop";
    return layout;
}

bool UserRights::Enter(const InvokingUser& user) {
    // Ends an earlier switch first; otherwise the groups saved below would be that user's and not
    // the process's own.
    Leave();
    // An unraised process already has the user's rights. entered_ stays false, so Leave has
    // nothing to undo.
    if (!user.raised) return true;
    ownGroups_ = ProcessGroups();
    // The groups first, so that a refusal leaves everything as it was.
    if (::setgroups(user.groups.size(), user.groups.data()) != 0) return false;
    // Set before the ids change, so that the Leave call after an incomplete switch really restores
    // them. Only the filesystem ids are switched: file access is checked as the user, while the
    // process keeps its effective id.
    entered_ = true;
    ::setfsgid(user.gid);
    ::setfsuid(user.uid);
    // setfsuid answers the previous value; asking again with an invalid id reads it.
    const bool complete = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == user.uid &&
                          static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == user.gid &&
                          SameGroups(ProcessGroups(), user.groups);
    // setfsuid and setfsgid return no error, so the ids and groups read back decide; a partial
    // switch is undone at once.
    if (!complete) Leave();
    return complete;
}

void UserRights::Leave() {
    if (!entered_) return;
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
    (void)::setgroups(ownGroups_.size(), ownGroups_.data());
    entered_ = false;
}

// Without VELMORA_TEST_HOOKS in the build this returns a default script and reads nothing.
TestScript LoadTestScript() {
    TestScript script;
#ifdef VELMORA_TEST_HOOKS
    const char* file = std::getenv("VELMORA_TEST_SCRIPT");
    if (file == nullptr || file[0] != '/') return script;
    if (::getuid() != 0 || ::geteuid() != 0 || std::getenv("PKEXEC_UID") != nullptr ||
        std::getenv("SUDO_UID") != nullptr) {
        return script;
    }
    // The file and its folder belong to root and nobody else may change them.
    const std::string path = file;
    // Cuts at the last slash: /t/s gives /t, while /s gives the root folder itself and not an
    // empty name.
    const std::string folder = path.substr(0, path.rfind('/') == 0 ? 1 : path.rfind('/'));
    struct stat st {
    }, dir{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & 022) != 0 || ::lstat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) ||
        dir.st_uid != 0 || (dir.st_mode & 022) != 0) {
        return script;
    }
    std::string text;
    if (!ReadSmallFile(path, &text)) return script;
    for (const std::string& line : Lines(text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "root") script.root = value;
        // Each answer line joins a queue in file order, and anything but OK means Cancel. For the
        // other keys the last line wins.
        if (key == "answer") script.answers.push_back(value == "OK" ? IDOK : IDCANCEL);
        if (key == "log") script.log = value;
        if (key == "restart") script.restartSucceeds = value == "ok";
    }
    script.active = true;
#endif
    return script;
}

bool GuiCanStart() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool chosen = platform != nullptr && *platform != '\0';
    // Any chosen platform other than xcb, such as offscreen, is taken to start without an X
    // display. With xcb the display must be reachable; with no choice made, a Wayland display will
    // do as well.
    if (chosen && std::strncmp(platform, "xcb", 3) != 0) return true;
    if (X11DisplayReachable()) return true;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !chosen && wayland != nullptr && *wayland != '\0';
}

std::vector<QString> ProcessNames() {
    std::set<pid_t> skip;
    // Collects this process and its ancestors, whose names must not be taken for a running
    // program: 500 started by 480 started by 1 skips all three. The walk ends at 0 or at a pid
    // already seen.
    for (pid_t pid = ::getpid(); pid > 0 && skip.insert(pid).second; pid = ParentOf(pid)) {
    }
    std::vector<QString> names;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return names;
    while (dirent* entry = ::readdir(proc)) {
        unsigned long pid = 0;
        if (!ParseId(entry->d_name, &pid) || skip.count(static_cast<pid_t>(pid)) != 0) continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        std::string comm = ReadProcFile(base + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (!comm.empty()) names.push_back(QString::fromLocal8Bit(comm.c_str()));
        // The kernel cuts comm to 15 characters, so the first argument of the command line is
        // added as a second name. Arguments are separated by NUL bytes, and kernel threads have
        // none.
        const std::string cmdline = ReadProcFile(base + "/cmdline");
        const std::string program = cmdline.substr(0, cmdline.find('\0'));
        if (!program.empty()) names.push_back(QString::fromLocal8Bit(program.c_str()));
    }
    ::closedir(proc);
    return names;
}

LinuxPlatform::LinuxPlatform(PlatformLayout layout, InvokingUser user, TestScript script)
    : layout_(std::move(layout)), user_(std::move(user)), script_(std::move(script)) {}

int LinuxPlatform::MessageBox(const QString& text, MessageIcon icon, MessageButtons buttons) {
    if (script_.active) {
        int answer = IDOK;
        if (buttons == MessageButtons::OkCancel) {
            // Only questions use up a scripted answer; a box with a lone OK answers IDOK. When the
            // answers run out the result is Cancel, so a script that is too short does not agree
            // to anything.
            answer = script_.nextAnswer < script_.answers.size() ? script_.answers[script_.nextAnswer++]
                                                                 : IDCANCEL;
        }
        if (!script_.log.empty()) {
            if (FILE* log = std::fopen(script_.log.c_str(), "a")) {
                const char* iconName = icon == MessageIcon::Error     ? "error"
                                       : icon == MessageIcon::Warning ? "warning"
                                                                      : "information";
                QString flat = text;
                // Line breaks become a visible \n, which keeps one message on one line of the log.
                flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
                std::fprintf(log, "%s|%s|%s|%s\n", iconName,
                             buttons == MessageButtons::Ok ? "OK" : "OK/Cancel", flat.toUtf8().constData(),
                             answer == IDOK ? "OK" : "CANCEL");
                std::fclose(log);
            }
        }
        return answer;
    }
    const QMessageBox::Icon boxIcon = icon == MessageIcon::Error     ? QMessageBox::Critical
                                      : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                     : QMessageBox::Information;
    QMessageBox box(boxIcon, QStringLiteral("Velmora"), text,
                    buttons == MessageButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
                    nullptr);
    box.setTextFormat(Qt::PlainText);  // names of files are shown as they are, never as markup
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the close box answer Cancel where there is one, and OK in a box that has no other
    // button.
    box.setEscapeButton(buttons == MessageButtons::Ok ? QMessageBox::Ok : QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}

std::vector<QString> LinuxPlatform::RunningNames() {
    std::vector<QString> names = X11WindowTitles();
    std::vector<QString> processes = ProcessNames();
    names.insert(names.end(), processes.begin(), processes.end());
    return names;
}

// File work in the user's folders belongs between this call and LeaveUserFolders. On false the
// rights were not switched, so the work must not go ahead.
bool LinuxPlatform::EnterUserFolders() {
    return rights_.Enter(user_);
}

void LinuxPlatform::LeaveUserFolders() {
    rights_.Leave();
}

bool LinuxPlatform::RestartSystem() {
    // A scripted run gets its prepared result without touching the system.
    if (script_.active) return script_.restartSucceeds;
    QDBusInterface login1(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    if (!login1.isValid()) return false;
    const QDBusReply<QString> can = login1.call(QStringLiteral("CanReboot"));
    if (!can.isValid()) return false;
    const QString right = can.value();
    // "challenge" means that the restart needs authentication first; other answers, such as "no",
    // end here.
    if (right != QLatin1String("yes") && right != QLatin1String("challenge")) return false;
    // The argument allows the service to ask the user interactively, which is wanted just in the
    // "challenge" case.
    const QDBusReply<void> done = login1.call(QStringLiteral("Reboot"), right == QLatin1String("challenge"));
    return done.isValid();
}

void LinuxPlatform::UpdateDesktopCache(DesktopCache cache) {
    switch (cache) {
        case DesktopCache::MimeDatabase:
            RunTool({"/usr/bin/update-mime-database", layout_.systemDataDir + "/mime"});
            break;
        case DesktopCache::DesktopDatabase:
            RunTool({"/usr/bin/update-desktop-database", "-q", layout_.systemDataDir + "/applications"});
            break;
        case DesktopCache::None: break;
    }
}

std::string LinuxPlatform::PackageOwning(const std::string& path) {
    // dpkg-query -S answers "package[:arch][, package...]: path" for each match; only a
    // line for exactly this path counts (a pattern could match others).
    std::vector<std::string> args = {"/usr/bin/dpkg-query"};
    // With another system root, dpkg-query must look in the package database below that root.
    if (!layout_.systemRoot.empty()) args.push_back("--root=" + layout_.systemRoot);
    // The "--" keeps a path that starts with a dash from being read as an option.
    args.insert(args.end(), {"--search", "--", path});
    std::string out;
    if (!ReadTool(args, out)) return {};
    for (const std::string& line : Lines(out)) {
        // The separator is a colon with a blank, so the colon before an architecture does not
        // match: "foo:amd64, bar: /usr/bin/x" splits into "foo:amd64, bar" and the path, and the
        // answer is foo.
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos || line.compare(colon + 2, std::string::npos, path) != 0) continue;
        const std::string packages = line.substr(0, colon);
        // Blanks without a comma mark a line that is no package list, such as dpkg's notes on
        // diversions.
        if (packages.find(' ') != std::string::npos && packages.find(", ") == std::string::npos) continue;
        std::string package = packages.substr(0, packages.find(", "));
        package = package.substr(0, package.find(':'));
        if (!package.empty()) return package;
    }
    return {};
}

}  // namespace velmora
