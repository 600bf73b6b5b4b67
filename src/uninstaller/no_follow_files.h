// The uninstaller's files, reached without following a link: a folder is opened from a
// trusted starting point one name at a time, each inside the one opened before, so that
// nothing can be swapped in between; every file is read, changed or written through the
// descriptor of the folder that holds it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "uninstaller/uninstaller.h"

namespace velmora {

// Closes a descriptor when it leaves scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens the folder `path.base` (links allowed: it is the trusted starting point), then
// each of the first `depth` names below it without following a link.
Fd OpenChain(const FormedPath& path, std::size_t depth);
// The folder that holds the last name of the path.
Fd OpenParent(const FormedPath& path);
bool StatEntry(int dir, const std::string& name, struct stat* st);
// The names in the folder `name` below `dir` (never through a link), without "." and "..".
std::vector<std::string> EntriesOf(int dir, const std::string& name);
// Makes a regular file deletable the way clearing its attributes does: owner may write,
// no immutable or append-only flag. Works on the file itself, never through a link.
void ClearAttributes(int dir, const std::string& name, const struct stat& seen);
// A name of one folder entry: not empty, not "." or "..", no slash.
bool IsPlainName(const std::string& name);
// Reads a regular file (never through a link), handing its bytes to `take` piece by
// piece, `limit` bytes at most; false when it is not there or cannot be read.
template <typename Take>
bool ReadEntry(int dir, const std::string& name, std::size_t limit, Take take) {
    Fd file(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file.ok() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char buffer[65536];
    for (std::size_t done = 0; done < limit;) {
        const ssize_t n = ::read(file.get(), buffer, std::min(sizeof buffer, limit - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        take(buffer, static_cast<std::size_t>(n));
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The SHA-256 of a regular file, in lower-case hexadecimal; "" when it is not one.
std::string Sha256OfEntry(int dir, const std::string& name);
// Writes the file beside its final place and renames it over, so a boot never sees half.
bool WriteFileAtomically(int dir, const std::string& name, const std::string& bytes);

}  // namespace velmora
