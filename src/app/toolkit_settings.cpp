#include "app/toolkit_settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <cstring>
#include <string>

namespace kalvero {

namespace {

constexpr char kLockName[] = "lock";

// Removes everything below the open folder `dir`, never following a link, and closes
// it. Folders deeper than a settings folder ever is are left: their removal fails.
void EmptyFolder(int dir, int depth) {
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return;
    }
    while (dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub =
                depth < 8 ? ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            if (sub >= 0) EmptyFolder(sub, depth + 1);
            ::unlinkat(dir, name, AT_REMOVEDIR);
        } else {
            ::unlinkat(dir, name, 0);
        }
    }
    ::closedir(listing);
}

// The lock file of a settings folder as a run makes it: made under another name, locked,
// then renamed, so that "lock" is never there unlocked while its run lives.
int MakeLock(const std::string& folder) {
    const std::string temp = folder + "/lock.new";
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(temp.c_str(), (folder + "/" + kLockName).c_str()) != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

// The template of this run's folder, once the folders of ended runs are gone.
QString FolderTemplate() {
    const QString temp = QDir::tempPath();
    RemoveStaleSettingsFolders(temp);
    return temp + QLatin1Char('/') + QLatin1String(kSettingsFolderPrefix) + QStringLiteral("XXXXXX");
}

}  // namespace

void RemoveStaleSettingsFolders(const QString& tempFolder) {
    const int temp = ::open(QFile::encodeName(tempFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp < 0) return;
    DIR* listing = ::fdopendir(::dup(temp));
    if (listing == nullptr) {
        ::close(temp);
        return;
    }
    const uid_t me = ::geteuid();
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, std::strlen(kSettingsFolderPrefix), kSettingsFolderPrefix) != 0) continue;
        const int folder = ::openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat st {};
        const int lock = ::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat lockSt {};
        if (::fstat(folder, &st) == 0 && st.st_uid == me && lock >= 0 && ::fstat(lock, &lockSt) == 0 &&
            S_ISREG(lockSt.st_mode) && lockSt.st_uid == me && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its run has ended. Held while the folder goes.
            EmptyFolder(::dup(folder), 0);
            ::unlinkat(temp, name.c_str(), AT_REMOVEDIR);
        }
        if (lock >= 0) ::close(lock);
        ::close(folder);
    }
    ::closedir(listing);
    ::close(temp);
}

PrivateToolkitSettings::PrivateToolkitSettings() : folder_(FolderTemplate()) {
    if (folder_.isValid()) lock_ = MakeLock(QFile::encodeName(folder_.path()).toStdString());
    // Without a temporary folder, a folder that cannot exist: nothing is written.
    const QString path = folder_.isValid() ? folder_.path() : QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

PrivateToolkitSettings::~PrivateToolkitSettings() {
    folder_.remove();
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace kalvero
