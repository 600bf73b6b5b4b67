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

// The file a save must replace: the target of a symbolic link rather than the link.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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
    }
    return "unknown error";
}

bool WriteShowFile(const std::string& path, const ShowHeader& header, const CueTable& table, bool withCues,
                   ShowFileError* error) {
    if (error) *error = ShowFileError::None;
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    std::string temp = folder + "/." + BaseOf(target) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');

    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Fail(error, ShowFileError::CannotCreate);
    temp = name.data();

    // A replaced show keeps its permissions; a new one gets the usual ones.
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ShowFileError failure = ShowFileError::None;

    const std::int32_t count = withCues ? table.count() : 0;
    if (!WriteAll(fd, &header, sizeof header) || !WriteAll(fd, &count, sizeof count) ||
        (count > 0 && !WriteAll(fd, table.records(), sizeof(CueRecord) * static_cast<std::size_t>(count)))) {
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
