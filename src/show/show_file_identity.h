// What a show file held when Kalvero last read or wrote it, so that a save can tell
// whether another program (another window, kvo, a copy over the network, version
// control) has changed the file since.
#pragma once

#include <cstdint>
#include <string>

namespace kalvero {

struct ShowFileIdentity {
    bool known = false;  // false: nothing was remembered, so nothing is compared
    std::uint64_t size = 0;
    std::uint64_t digest = 0;  // FNV-1a (64 bits) of the file's bytes
    std::uint32_t crc32 = 0;   // CRC-32 of the same bytes: the show digest two machines compare
};

// Reads the file at path (following links, as a save writes through them). An identity
// that is not known when the file cannot be read.
ShowFileIdentity ReadShowFileIdentity(const std::string& path);

// True when the file at path no longer holds the bytes remembered: another writer has
// replaced or rewritten it, under this name or another (a hard link). A file that is
// gone, or a remembered identity that is not known, counts as unchanged: a save then
// costs nobody's work.
bool ShowFileChangedSince(const std::string& path, const ShowFileIdentity& remembered);

}  // namespace kalvero
