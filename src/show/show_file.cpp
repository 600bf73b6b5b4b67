#include "show/show_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    }
    return "unknown error";
}

bool WriteShowFile(const std::string& path, const ShowHeader& header, const CueTable& table, bool withCues,
                   ShowFileError* error) {
    if (error) *error = ShowFileError::None;
    std::string target;
    if (!ResolveTarget(path, target)) return Fail(error, ShowFileError::CannotCreate);
    const std::string folder = FolderOf(target);
    const std::int32_t count = withCues ? table.count() : 0;

    // The rename below needs only the folder's write right; the file's own right
    // decides whether it may be replaced. Only plain files are ever replaced.
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return Fail(error, ShowFileError::CannotCreate);
    if (exists) {
        if (!S_ISREG(old.st_mode)) return Fail(error, ShowFileError::ReplaceFailed);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return Fail(error, ShowFileError::NotWritable);
        }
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
        return Fail(error, ShowFileError::CannotCreate);
    }
    temp = name.data();

    // A replaced show keeps its permissions, owner and group; a new one gets the usual
    // ones. Only root can give the file away; anyone else keeps at least the group
    // where they belong to it.
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (exists) {
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        }
    }
    ShowFileError failure = ShowFileError::None;
    if (!WriteContent(fd, header, table, count)) {
        failure = ShowFileError::WriteFailed;
    } else if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        failure = ShowFileError::FlushFailed;
    }
    if (::close(fd) != 0 && failure == ShowFileError::None) failure = ShowFileError::CloseFailed;
    if (failure == ShowFileError::None && ::rename(temp.c_str(), target.c_str()) != 0) {
        failure = ShowFileError::ReplaceFailed;
    }
    if (failure != ShowFileError::None) {
        ::unlink(temp.c_str());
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

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, ShowFileError::CannotOpen);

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
