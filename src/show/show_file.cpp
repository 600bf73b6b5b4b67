#include "show/show_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "show/text_codec.h"

namespace kalvero {

namespace {

bool Fail(ShowFileError* out, ShowFileError error) {
    if (out) *out = error;
    return false;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to size bytes; a file that ends early leaves the rest untouched.
// False only when a read call fails.
bool ReadUpTo(int fd, void* data, std::size_t size, std::size_t* got) {
    char* p = static_cast<char*>(data);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(fd, p + total, size - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (got) *got = total;
            return false;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    if (got) *got = total;
    return true;
}

// Closes a descriptor when it leaves scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor over to the caller, who closes it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// The reason a save failed: what it says, and the system's error where there is one.
struct Failure {
    ShowFileError error = ShowFileError::None;
    int reason = 0;
};

Failure SystemFailure(ShowFileError error, int reason) {
    if (reason == ENAMETOOLONG) return {ShowFileError::NameTooLong, 0};
    return {error, reason};
}

// The rule of the kernel's fs.protected_symlinks, applied whatever that setting is: in
// a folder that is sticky and writable by everyone, a link is followed only by its
// owner or when it belongs to the folder's owner. Another user could otherwise make a
// save write any file the saving user may write.
bool MayFollowLink(const struct stat& folder, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return link.st_uid == folder.st_uid;
}

// The names of a path, in the order they are looked up; "" stands for the root.
void PushNames(const std::string& text, std::vector<std::string>& pending) {
    // pending is a stack: the next name to look up is at its back.
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) names.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // A name that ends in "/" means a folder, as the system reads it.
    if (!text.empty() && text.back() == '/') names.push_back(".");
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

// The file a save writes: the folder that holds it, open, and its name there. Each name
// of the path is looked up in the folder opened for the one before, so nothing can be
// swapped in between; symbolic links are followed, also to a file that does not exist
// yet (the save creates it and the link stays), for every link along the way only as
// MayFollowLink allows.
Failure OpenSaveTarget(const std::string& path, Fd& folder, std::string& name) {
    constexpr int kMaxLinks = 40;
    if (path.empty()) return {ShowFileError::CannotCreate, ENOENT};
    if (path.size() >= PATH_MAX) return {ShowFileError::NameTooLong, 0};
    std::vector<std::string> pending;
    PushNames(path, pending);
    folder.Reset(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) return SystemFailure(ShowFileError::CannotCreate, errno);
    int links = 0;
    while (!pending.empty()) {
        const std::string next = pending.back();
        pending.pop_back();
        const bool last = pending.empty();
        if (next == "." || next == "..") {
            // The path names a folder, not a file a show can be saved to.
            if (last) return {ShowFileError::ReplaceFailed, EISDIR};
            if (next == "..") folder.Reset(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!folder.ok()) return SystemFailure(ShowFileError::CannotCreate, errno);
            continue;
        }
        Fd entry(::openat(folder.get(), next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.ok()) {
            if (errno == ENOENT && last) {
                name = next;
                return {};
            }
            return SystemFailure(ShowFileError::CannotCreate, errno);
        }
        struct stat st {};
        struct stat in {};
        if (::fstat(entry.get(), &st) != 0 || ::fstat(folder.get(), &in) != 0) {
            return SystemFailure(ShowFileError::CannotCreate, errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return {ShowFileError::CannotCreate, ELOOP};
            if (!MayFollowLink(in, st)) return {ShowFileError::UntrustedLink, 0};
            char text[PATH_MAX];
            const ssize_t n = ::readlinkat(entry.get(), "", text, sizeof text);
            if (n < 0) return SystemFailure(ShowFileError::CannotCreate, errno);
            if (n == 0) return {ShowFileError::CannotCreate, ENOENT};
            if (static_cast<std::size_t>(n) >= sizeof text) return {ShowFileError::NameTooLong, 0};
            const std::string link(text, static_cast<std::size_t>(n));
            PushNames(link, pending);
            if (link.front() == '/') {
                folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!folder.ok()) return SystemFailure(ShowFileError::CannotCreate, errno);
            }
            continue;
        }
        if (last) {
            name = next;
            return {};
        }
        if (!S_ISDIR(st.st_mode)) return {ShowFileError::CannotCreate, ENOTDIR};
        folder = std::move(entry);
    }
    return {ShowFileError::CannotCreate, ENOENT};
}

// The name by which path calls take the entry `name` of the open folder, without
// following a link there: the folder through its descriptor's alias in /proc.
std::string EntryAlias(int folder, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// Creates a new file of a name of its own beside the show: short, so that a show name of
// any allowed length still leaves room for it.
int CreateTemporary(int folder, mode_t mode, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        name = ".kvo-save-";
        for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
        const int fd =
            ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::size_t ShowFileBytes(std::int32_t count) {
    return sizeof(ShowHeader) + sizeof count + sizeof(CueRecord) * static_cast<std::size_t>(count);
}

bool WriteContent(int fd, const ShowHeader& header, const CueTable& table, std::int32_t count) {
    return WriteAll(fd, &header, sizeof header) && WriteAll(fd, &count, sizeof count) &&
           (count == 0 || WriteAll(fd, table.records(), sizeof(CueRecord) * static_cast<std::size_t>(count)));
}

// Writes the show into the existing file itself, the only way when its folder may not
// be written. This is not atomic: a failure part-way leaves a damaged show. To make
// that unlikely, the room for the new content is reserved before the first byte of
// the old one is overwritten, and the file is cut to its new length only at the end.
Failure WriteInPlace(int folder, const std::string& name, const ShowHeader& header, const CueTable& table,
                     std::int32_t count) {
    Fd file(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.ok()) {
        if (errno == EACCES || errno == EPERM) return {ShowFileError::NotWritable, 0};
        return SystemFailure(ShowFileError::CannotCreate, errno);
    }
    const int fd = file.get();
    const auto size = static_cast<off_t>(ShowFileBytes(count));
    Failure failure;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = {ShowFileError::ReplaceFailed, 0};
    } else if (size > st.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
               errno != EOPNOTSUPP && errno != ENOSYS) {
        failure = {ShowFileError::WriteFailed, errno};
    } else if (!WriteContent(fd, header, table, count) || ::ftruncate(fd, size) != 0) {
        failure = {ShowFileError::WriteFailed, errno};
    } else if (::fsync(fd) != 0) {
        failure = {ShowFileError::FlushFailed, errno};
    }
    const int closed = ::close(file.Release());
    const int closeError = errno;
    if (closed != 0 && failure.error == ShowFileError::None)
        failure = {ShowFileError::CloseFailed, closeError};
    return failure;
}

// The names of a file's extended attributes (its access control list among them), from
// listxattr's list of NUL-terminated names. A file system without extended attributes
// has none. False when the list cannot be read.
template <typename List>
bool AttributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        const ssize_t n = list(buffer.data(), static_cast<std::size_t>(size));
        if (n < 0 && errno == ERANGE) continue;  // an attribute was added meanwhile
        if (n < 0) return false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const std::string name(buffer.data() + at);
            if (!name.empty()) names.push_back(name);
            at += name.size() + 1;
        }
        return true;
    }
}

template <typename Get>
bool AttributeValue(Get get, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = get(name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t n = get(name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return false;
        value.resize(static_cast<std::size_t>(n));
        return true;
    }
}

// Gives the new file (fd) exactly the extended attributes of the file it replaces
// (target): its access control list, its user attributes and any other the caller may
// read and set. An attribute the new file got from its folder (a default ACL) and the
// old one did not have is taken off again, so the new file never grants more. False
// when that cannot be done in full; the caller then writes in place.
bool CopyAttributes(const std::string& target, int fd) {
    const char* path = target.c_str();
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames([path](char* list, std::size_t size) { return ::llistxattr(path, list, size); },
                        wanted) ||
        !AttributeNames([fd](char* list, std::size_t size) { return ::flistxattr(fd, list, size); },
                        present)) {
        return false;
    }
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
            return false;
        }
    }
    std::string value;
    std::string current;
    for (const std::string& name : wanted) {
        if (!AttributeValue(
                [path](const char* n, void* v, std::size_t size) { return ::lgetxattr(path, n, v, size); },
                name, value)) {
            return false;
        }
        // An attribute the new file already carries as it is (a security label) is not
        // set again: setting it may need a right the caller lacks.
        if (AttributeValue(
                [fd](const char* n, void* v, std::size_t size) { return ::fgetxattr(fd, n, v, size); }, name,
                current) &&
            current == value) {
            continue;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

}  // namespace

const char* ShowFileErrorText(ShowFileError error) {
    switch (error) {
        case ShowFileError::None: return "no error";
        case ShowFileError::CannotOpen: return "cannot open the file";
        case ShowFileError::ReadFailed: return "cannot read the file";
        case ShowFileError::CountOutOfRange: return "cue count out of range (0 to 8192)";
        case ShowFileError::NotShowFile: return "not a show file";
        case ShowFileError::UnsupportedVersion: return "unsupported show file version";
        case ShowFileError::CloseFailed: return "cannot close the file";
        case ShowFileError::CannotCreate: return "cannot create the file";
        case ShowFileError::WriteFailed: return "cannot write the file";
        case ShowFileError::FlushFailed: return "cannot flush the file to disk";
        case ShowFileError::ReplaceFailed: return "cannot replace the file";
        case ShowFileError::NotWritable: return "no permission to write the file";
        case ShowFileError::NameTooLong: return "name too long";
        case ShowFileError::NotRegularFile: return "not a regular file";
        case ShowFileError::UntrustedLink:
            return "not following another user's symbolic link in a sticky folder that everyone may write";
    }
    return "unknown error";
}

namespace {

Failure SaveShowFile(const std::string& path, const ShowHeader& header, const CueTable& table,
                     bool withCues) {
    Fd folder;
    std::string target;
    if (const Failure failure = OpenSaveTarget(path, folder, target); failure.error != ShowFileError::None) {
        return failure;
    }
    const int dir = folder.get();
    const std::int32_t count = withCues ? table.count() : 0;

    // The rename below needs only the folder's write right; the file's own right
    // decides whether it may be replaced. Only plain files are ever replaced.
    struct stat old {};
    const bool exists = ::fstatat(dir, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return SystemFailure(ShowFileError::CannotCreate, errno);
    if (exists) {
        if (!S_ISREG(old.st_mode)) return {ShowFileError::ReplaceFailed, 0};
        if (::faccessat(dir, target.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            return {ShowFileError::NotWritable, 0};
        }
        // A new file would part the show from its other names: they would keep the old one.
        if (old.st_nlink > 1) return WriteInPlace(dir, target, header, table, count);
    }

    // A new show is created as any new file is (mode 0666, less what the umask or the
    // folder's default access list takes away). A replaced one starts private and then
    // gets the permissions, owner, group and attributes of the show it replaces; only
    // root can give the file away.
    std::string temp;
    Fd file(CreateTemporary(dir, exists ? 0600 : 0666, temp));
    if (!file.ok()) {
        // A folder the user may not write, beside a show they may: in place is the only way.
        if (exists && (errno == EACCES || errno == EPERM))
            return WriteInPlace(dir, target, header, table, count);
        return SystemFailure(ShowFileError::CannotCreate, errno);
    }
    const int fd = file.get();

    // Where the new file cannot carry all of the old one's rights, it goes again and the
    // show is written in place: a save never changes who may read or write it.
    bool sameRights = true;
    if (exists) {
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            sameRights = false;
        } else if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
            sameRights = ::fchown(fd, old.st_uid, old.st_gid) == 0;
        }
    }
    Failure failure;
    if (!sameRights) {
        // Nothing written yet: the in-place save below decides.
    } else if (!WriteContent(fd, header, table, count)) {
        failure = {ShowFileError::WriteFailed, errno};
    } else if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
        failure = {ShowFileError::FlushFailed, errno};
    } else if (exists && !CopyAttributes(EntryAlias(dir, target), fd)) {
        sameRights = false;
    } else if (::fsync(fd) != 0) {
        failure = {ShowFileError::FlushFailed, errno};
    }
    const int closed = ::close(file.Release());
    if (closed != 0 && failure.error == ShowFileError::None) failure = {ShowFileError::CloseFailed, errno};
    bool inPlace = exists && !sameRights && failure.error == ShowFileError::None;
    if (!inPlace && failure.error == ShowFileError::None &&
        ::renameat(dir, temp.c_str(), dir, target.c_str()) != 0) {
        // A sticky folder lets only the file's owner replace it; its writers write in place.
        if (exists && (errno == EPERM || errno == EACCES)) {
            inPlace = true;
        } else {
            failure = {ShowFileError::ReplaceFailed, errno};
        }
    }
    if (inPlace || failure.error != ShowFileError::None) {
        ::unlinkat(dir, temp.c_str(), 0);
        if (inPlace) return WriteInPlace(dir, target, header, table, count);
        return failure;
    }

    // The file itself is complete and on disk; flushing the folder makes the new
    // name durable too. A folder that cannot be flushed does not undo the save.
    const Fd readable(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.ok()) ::fsync(readable.get());
    return {};
}

}  // namespace

bool WriteShowFile(const std::string& path, const ShowHeader& header, const CueTable& table, bool withCues,
                   ShowFileError* error, int* reason) {
    const Failure failure = SaveShowFile(path, header, table, withCues);
    if (error) *error = failure.error;
    if (reason) *reason = failure.reason;
    return failure.error == ShowFileError::None;
}

bool ReadShowFile(const std::string& path, ShowHeader& header, CueTable& table, ShowFileError* error) {
    if (error) *error = ShowFileError::None;
    if (!table.IsAllocated()) return Fail(error, ShowFileError::ReadFailed);

    // A FIFO would hold the read until a writer comes, and opening a device may act on
    // it: only a regular file is opened. Opening without blocking and checking again
    // what was opened covers a file replaced in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Fail(error, errno == ENAMETOOLONG ? ShowFileError::NameTooLong : ShowFileError::CannotOpen);
    if (!S_ISREG(st.st_mode)) return Fail(error, ShowFileError::NotRegularFile);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, errno == ENAMETOOLONG ? ShowFileError::NameTooLong : ShowFileError::CannotOpen);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(error, ShowFileError::NotRegularFile);
    }

    ShowHeader scratch;
    std::memset(&scratch, 0, sizeof scratch);
    std::int32_t count = 0;
    std::size_t recordBytes = 0;
    ShowFileError failure = ShowFileError::None;

    if (!ReadUpTo(fd, &scratch, sizeof scratch, nullptr) || !ReadUpTo(fd, &count, sizeof count, nullptr)) {
        failure = ShowFileError::ReadFailed;
    } else if (count < 0 || count > kCueTableCapacity) {
        failure = ShowFileError::CountOutOfRange;
    } else if (!ReadUpTo(fd, table.records(), sizeof(CueRecord) * static_cast<std::size_t>(count),
                         &recordBytes)) {
        failure = ShowFileError::ReadFailed;
    } else if (FieldText(scratch.magic) != kShowMagic) {
        failure = ShowFileError::NotShowFile;
    } else if (FieldText(scratch.version) != kShowVersion) {
        failure = ShowFileError::UnsupportedVersion;
    }
    if (::close(fd) != 0 && failure == ShowFileError::None) failure = ShowFileError::CloseFailed;

    if (failure != ShowFileError::None) {
        // Whatever reached the records is wiped, so the table stays an empty table.
        if (recordBytes > 0) std::memset(table.records(), 0, recordBytes);
        return Fail(error, failure);
    }
    std::memcpy(&header, &scratch, sizeof header);
    table.SetCountFromFile(count);
    return true;
}

}  // namespace kalvero
