#include "uninstaller/no_follow_files.h"

#include <dirent.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <QCryptographicHash>
#include <cstdint>
#include <cstdio>

namespace velmora {

// Opens the folder `path.base` (links allowed: it is the trusted starting point), then
// each of the first `depth` names below it without following a link.
Fd OpenChain(const FormedPath& path, std::size_t depth) {
    if (path.base.empty()) return Fd();
    Fd dir(::open(path.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; i < depth && dir.ok(); ++i) {
        Fd next(::openat(dir.get(), path.names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        dir = std::move(next);
    }
    return dir;
}

// The folder that holds the last name of the path.
Fd OpenParent(const FormedPath& path) {
    if (path.names.empty()) return Fd();
    return OpenChain(path, path.names.size() - 1);
}

bool StatEntry(int dir, const std::string& name, struct stat* st) {
    return ::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The names in the folder `name` below `dir` (never through a link), without "." and "..".
std::vector<std::string> EntriesOf(int dir, const std::string& name) {
    std::vector<std::string> names;
    const int folder = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return names;
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return names;
    }
    while (dirent* entry = ::readdir(listing)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a regular file deletable the way clearing its attributes does: owner may write,
// no immutable or append-only flag. Works on the file itself, never through a link.
void ClearAttributes(int dir, const std::string& name, const struct stat& seen) {
    Fd file(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.ok()) return;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != seen.st_ino ||
        st.st_dev != seen.st_dev) {
        return;
    }
    // fchmod does not take an O_PATH descriptor; its /proc alias names exactly this inode.
    char alias[64];
    std::snprintf(alias, sizeof alias, "/proc/self/fd/%d", file.get());
    (void)::chmod(alias, (st.st_mode & 07777) | S_IWUSR);

    Fd readable(::open(alias, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!readable.ok()) return;
    int flags = 0;
    if (::ioctl(readable.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        (void)::ioctl(readable.get(), FS_IOC_SETFLAGS, &flags);
    }
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The SHA-256 of a regular file, in lower-case hexadecimal; "" when it is not one.
std::string Sha256OfEntry(int dir, const std::string& name) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool read = ReadEntry(dir, name, SIZE_MAX, [&hash](const char* bytes, std::size_t size) {
        hash.addData(QByteArrayView(bytes, static_cast<qsizetype>(size)));
    });
    return read ? hash.result().toHex().toStdString() : std::string();
}

// Writes the file beside its final place and renames it over, so a boot never sees half.
bool WriteFileAtomically(int dir, const std::string& name, const std::string& bytes) {
    const std::string temp = "." + name + ".tmp";
    (void)::unlinkat(dir, temp.c_str(), 0);
    Fd out(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.ok()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(out.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            (void)::unlinkat(dir, temp.c_str(), 0);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(out.get()) != 0 || ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        (void)::unlinkat(dir, temp.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace velmora
