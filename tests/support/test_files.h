// Files on disk for the tests and the benchmarks: temporary folders and whole-file
// reads and writes. Needs neither GTest nor Qt.
#pragma once

#include <string>
#include <vector>

namespace kalvero::test {

// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp), removed
// with its contents. A folder that cannot be made throws std::system_error, which a
// test reports as its failure and which ends a benchmark.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);

}  // namespace kalvero::test
