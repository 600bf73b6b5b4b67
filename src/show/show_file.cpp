#include "show/show_file.h"

#include <fcntl.h>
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
        if (n == 0) return false;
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

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save must write: symbolic links are followed to the file they name, also
// when that file does not exist yet, so that the save creates it and the link stays.
// False when the links go round in a loop or cannot be read.
bool ResolveTarget(const std::string& path, std::string& target) {
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = current;
            return true;
        }
        char text[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), text, sizeof text);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return false;
        const std::string link(text, static_cast<std::size_t>(n));
        current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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
bool WriteInPlace(const std::string& target, const ShowHeader& header, const CueTable& table,
                  std::int32_t count, ShowFileError* error) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(error, errno == EACCES || errno == EPERM ? ShowFileError::NotWritable
                           : errno == ENAMETOOLONG           ? ShowFileError::NameTooLong
                                                             : ShowFileError::CannotCreate);
    }
    const auto size = static_cast<off_t>(ShowFileBytes(count));
    ShowFileError failure = ShowFileError::None;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = ShowFileError::ReplaceFailed;
    } else if (size > st.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
               errno != EOPNOTSUPP && errno != ENOSYS) {
        failure = ShowFileError::WriteFailed;
    } else if (!WriteContent(fd, header, table, count) || ::ftruncate(fd, size) != 0) {
        failure = ShowFileError::WriteFailed;
    } else if (::fsync(fd) != 0) {
        failure = ShowFileError::FlushFailed;
    }
    if (::close(fd) != 0 && failure == ShowFileError::None) failure = ShowFileError::CloseFailed;
    return failure == ShowFileError::None ? true : Fail(error, failure);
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
    }
    return "unknown error";
}

bool WriteShowFile(const std::string& path, const ShowHeader& header, const CueTable& table, bool withCues,
                   ShowFileError* error) {
    if (error) *error = ShowFileError::None;
    std::string target;
    if (!ResolveTarget(path, target)) {
        return Fail(error, errno == ENAMETOOLONG ? ShowFileError::NameTooLong : ShowFileError::CannotCreate);
    }
    const std::string folder = FolderOf(target);
    const std::int32_t count = withCues ? table.count() : 0;

    // The rename below needs only the folder's write right; the file's own right
    // decides whether it may be replaced. Only plain files are ever replaced.
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno == ENAMETOOLONG) return Fail(error, ShowFileError::NameTooLong);
    if (!exists && errno != ENOENT) return Fail(error, ShowFileError::CannotCreate);
    if (exists) {
        if (!S_ISREG(old.st_mode)) return Fail(error, ShowFileError::ReplaceFailed);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return Fail(error, ShowFileError::NotWritable);
        }
        // A new file would part the show from its other names: they would keep the old one.
        if (old.st_nlink > 1) return WriteInPlace(target, header, table, count, error);
    }

    // A short name of its own, so that a show name of any allowed length still leaves
    // room for the temporary beside it.
    std::string temp = folder + "/.kvo-save-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        // A folder the user may not write, beside a show they may: in place is the only way.
        if (exists && (errno == EACCES || errno == EPERM)) {
            return WriteInPlace(target, header, table, count, error);
        }
        return Fail(error, errno == ENAMETOOLONG ? ShowFileError::NameTooLong : ShowFileError::CannotCreate);
    }
    temp = name.data();

    // A replaced show keeps its permissions, owner, group and attributes; a new one gets
    // the usual ones. Only root can give the file away. Where the new file cannot carry
    // all of them, it goes again and the show is written in place: a save never changes
    // who may read or write it.
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    bool sameRights = true;
    if (exists) {
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            sameRights = false;
        } else if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
            sameRights = ::fchown(fd, old.st_uid, old.st_gid) == 0;
        }
    }
    ShowFileError failure = ShowFileError::None;
    if (!sameRights) {
        // Nothing written yet: the in-place save below decides.
    } else if (!WriteContent(fd, header, table, count)) {
        failure = ShowFileError::WriteFailed;
    } else if (::fchmod(fd, mode) != 0) {
        failure = ShowFileError::FlushFailed;
    } else if (exists && !CopyAttributes(target, fd)) {
        sameRights = false;
    } else if (::fsync(fd) != 0) {
        failure = ShowFileError::FlushFailed;
    }
    if (::close(fd) != 0 && failure == ShowFileError::None) failure = ShowFileError::CloseFailed;
    bool inPlace = exists && !sameRights && failure == ShowFileError::None;
    if (!inPlace && failure == ShowFileError::None && ::rename(temp.c_str(), target.c_str()) != 0) {
        // A sticky folder lets only the file's owner replace it; its writers write in place.
        if (exists && (errno == EPERM || errno == EACCES)) {
            inPlace = true;
        } else {
            failure = ShowFileError::ReplaceFailed;
        }
    }
    if (inPlace || failure != ShowFileError::None) {
        ::unlink(temp.c_str());
        if (inPlace) return WriteInPlace(target, header, table, count, error);
        return Fail(error, failure);
    }

    // The file itself is complete and on disk; flushing the folder makes the new
    // name durable too. A folder that cannot be flushed does not undo the save.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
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
