// The cues of the open show: one fixed block of 8192 records kept in ascending
// order of cue number. Readers copy records out; nobody keeps a pointer across a change.
#pragma once

#include <cstdint>

#include "show/show_records.h"

namespace kalvero {

inline constexpr int kCueTableCapacity = 8192;

// Orders two cues by number, compared as unsigned 32-bit values: -1, 0 or +1.
int CompareCues(const CueRecord& a, const CueRecord& b);

class CueTable {
public:
    CueTable() = default;
    ~CueTable();
    CueTable(const CueTable&) = delete;
    CueTable& operator=(const CueTable&) = delete;

    // Obtains the zero-filled block of kCueTableCapacity records; false when the
    // memory cannot be had. Called once; a second call keeps the first block.
    bool Allocate();
    void Release();
    bool IsAllocated() const { return records_ != nullptr; }

    void Clear();
    // Adds a copy of the record and restores the order; its position, or -1 when full.
    int Insert(const CueRecord& record);
    // First position whose number equals the argument, or -1.
    int IndexOf(std::uint32_t number) const;
    bool Get(int index, CueRecord& record) const;
    bool Replace(int index, const CueRecord& record);
    bool Remove(int index);
    // Puts a record in at index (0..count) as it is, whatever its number: what Remove
    // took away goes back where it was. False when full or index is out of range.
    bool InsertAt(int index, const CueRecord& record);

    int count() const { return count_; }

    // Raw access for the show file, which moves whole blocks of records.
    CueRecord* records() { return records_; }
    const CueRecord* records() const { return records_; }
    void SetCountFromFile(int count);

    // Exchanges blocks and counts with another table, so a show can be loaded
    // into a second table and put in place only once it has been read completely.
    void Swap(CueTable& other) noexcept;

private:
    CueRecord* records_ = nullptr;
    int count_ = 0;
};

}  // namespace kalvero
