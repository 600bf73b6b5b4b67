#include "app/recovery_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "show/show_file.h"
#include "show/show_state.h"

namespace kalvero {

namespace {

constexpr char kCopySuffix[] = ".kvo";
constexpr char kPathSuffix[] = ".path";
// The show's own name stays readable in the copy's name; the digest keeps two shows of
// the same name in different folders apart.
constexpr std::size_t kNameBytes = 80;

// The folders this process made for the copies, outermost first: the ones it takes
// away again once they are empty.
std::vector<std::string>& MadeFolders() {
    static std::vector<std::string> folders;
    return folders;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return {};
}

std::uint64_t PathDigest(const std::string& path) {
    std::uint64_t digest = 14695981039346656037ull;
    for (const char c : path) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 1099511628211ull;
    }
    return digest;
}

std::string WithoutSuffix(const std::string& copyPath) {
    return copyPath.substr(0, copyPath.size() - (sizeof kCopySuffix - 1));
}

std::string CompanionOf(const std::string& copyPath) {
    return WithoutSuffix(copyPath) + kPathSuffix;
}

// Makes folder and the folders above it that are missing, each readable by its owner
// only, and remembers which ones it made.
bool MakePrivateFolders(const std::string& folder) {
    std::size_t at = 1;
    while (at <= folder.size()) {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos) slash = folder.size();
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) == 0) {
            MadeFolders().push_back(part);
        } else if (errno != EEXIST) {
            return false;
        }
        at = slash + 1;
    }
    // Only a folder of the user's own that nobody else may write holds the copies: no
    // other user can put a link there for a copy to be written through.
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool WriteSmallFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReadSmallFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < 64 * 1024) bytes.append(buffer, n);
    ::close(fd);
    return n == 0;
}

bool Older(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The copy at copyPath, when it belongs to showPath and is not older than the show.
std::optional<RecoveryCopy> CopyAt(const std::string& copyPath, const std::string& showPath) {
    std::string named;
    if (!ReadSmallFile(CompanionOf(copyPath), named) || named != showPath) return std::nullopt;
    struct stat copy {};
    if (::lstat(copyPath.c_str(), &copy) != 0 || !S_ISREG(copy.st_mode)) return std::nullopt;
    struct stat show {};
    if (::stat(showPath.c_str(), &show) == 0 && Older(copy.st_mtim, show.st_mtim)) return std::nullopt;
    return RecoveryCopy{showPath, copyPath, copy.st_mtim};
}

}  // namespace

std::string RecoveryFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::string(state) + "/kalvero";
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/state/kalvero";
}

std::string RecoveryCopyPath(const std::string& showPath) {
    const std::string folder = RecoveryFolder();
    if (folder.empty()) return {};
    std::string name = ShowNameFromPath(showPath);
    if (name.size() > kNameBytes) name.resize(kNameBytes);
    char digest[24];
    std::snprintf(digest, sizeof digest, "-%016" PRIx64, PathDigest(showPath));
    return folder + "/" + name + digest + kCopySuffix;
}

bool WriteRecoveryCopy(const std::string& showPath, const ShowHeader& header, const CueTable& table) {
    const std::string copyPath = RecoveryCopyPath(showPath);
    if (copyPath.empty() || !MakePrivateFolders(RecoveryFolder())) return false;
    // The copy is made for its owner's eyes only before the first byte goes in; a save
    // keeps the rights of the file it replaces.
    const int fd = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return WriteSmallFile(CompanionOf(copyPath), showPath) && WriteShowFile(copyPath, header, table, true);
}

std::optional<RecoveryCopy> FindRecoveryCopy(const std::string& showPath) {
    const std::string copyPath = RecoveryCopyPath(showPath);
    if (copyPath.empty()) return std::nullopt;
    return CopyAt(copyPath, showPath);
}

std::optional<RecoveryCopy> NewestRecoveryCopy() {
    const std::string folder = RecoveryFolder();
    if (folder.empty()) return std::nullopt;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<RecoveryCopy> newest;
    constexpr std::size_t kSuffixBytes = sizeof kPathSuffix - 1;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() <= kSuffixBytes ||
            name.compare(name.size() - kSuffixBytes, kSuffixBytes, kPathSuffix) != 0)
            continue;
        const std::string copyPath = folder + "/" + name.substr(0, name.size() - kSuffixBytes) + kCopySuffix;
        std::string showPath;
        if (!ReadSmallFile(folder + "/" + name, showPath)) continue;
        const std::optional<RecoveryCopy> copy = CopyAt(copyPath, showPath);
        if (copy && (!newest || Older(newest->written, copy->written))) newest = copy;
    }
    ::closedir(listing);
    return newest;
}

void DiscardRecoveryCopy(const std::string& showPath) {
    const std::string copyPath = RecoveryCopyPath(showPath);
    if (copyPath.empty()) return;
    const bool removed = ::unlink(copyPath.c_str()) == 0;
    const bool companionRemoved = ::unlink(CompanionOf(copyPath).c_str()) == 0;
    if (!removed && !companionRemoved && MadeFolders().empty()) return;
    // The folder goes once it holds no copy; the folders above it only when this run
    // made them.
    ::rmdir(RecoveryFolder().c_str());
    std::vector<std::string>& made = MadeFolders();
    while (!made.empty() && (::rmdir(made.back().c_str()) == 0 || errno == ENOENT)) made.pop_back();
}

}  // namespace kalvero
