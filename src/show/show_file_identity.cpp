#include "show/show_file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "show/show_extensions.h"

namespace kalvero {

ShowFileIdentity ReadShowFileIdentity(const std::string& path) {
    ShowFileIdentity identity;
    // Never blocks on a named pipe or a device that sits where a show was.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return identity;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return identity;
    }
    // The bytes, not the file's times: a time can stay the same across two writes that
    // fall within the same clock tick, and a touch changes no content.
    std::uint64_t digest = 14695981039346656037ull;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return identity;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            digest ^= static_cast<unsigned char>(buffer[i]);
            digest *= 1099511628211ull;
        }
        crc = Crc32Update(crc, buffer, static_cast<std::size_t>(n));
        size += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    identity.known = true;
    identity.size = size;
    identity.digest = digest;
    identity.crc32 = crc;
    return identity;
}

bool ShowFileChangedSince(const std::string& path, const ShowFileIdentity& remembered) {
    if (!remembered.known) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return false;
    const ShowFileIdentity now = ReadShowFileIdentity(path);
    // A file that exists but cannot be read any more has changed in a way the save
    // cannot judge: the operator is asked.
    if (!now.known) return true;
    return now.size != remembered.size || now.digest != remembered.digest;
}

}  // namespace kalvero
