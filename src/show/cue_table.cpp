#include "show/cue_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kalvero {

int CompareCues(const CueRecord& a, const CueRecord& b) {
    if (a.number > b.number) return 1;
    if (a.number < b.number) return -1;
    return 0;
}

CueTable::~CueTable() {
    Release();
}

namespace {

constexpr std::size_t kBlockBytes = sizeof(CueRecord) * kCueTableCapacity;

}  // namespace

// The block is mapped anonymous memory: the system hands out zero pages, and only the
// pages that cues were written to take up memory.
bool CueTable::Allocate() {
    if (records_ != nullptr) return true;
    void* block = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    records_ = static_cast<CueRecord*>(block);
    count_ = 0;
    return true;
}

void CueTable::Release() {
    if (records_ != nullptr) ::munmap(records_, kBlockBytes);
    records_ = nullptr;
    count_ = 0;
}

void CueTable::Clear() {
    // Giving the pages back zeroes them, and a large show that was replaced by a small
    // one leaves no memory behind.
    if (records_ != nullptr && ::madvise(records_, kBlockBytes, MADV_DONTNEED) != 0) {
        std::memset(records_, 0, kBlockBytes);
    }
    count_ = 0;
}

int CueTable::Insert(const CueRecord& record) {
    if (records_ == nullptr || count_ >= kCueTableCapacity) return -1;
    const auto before = [](const CueRecord& a, const CueRecord& b) { return CompareCues(a, b) < 0; };
    CueRecord* const end = records_ + count_;
    if (!std::is_sorted(records_, end, before)) {
        // A show file may hold its cues in any order: the new cue joins them and the
        // whole table is sorted, so that from now on it is in order. Cues with equal
        // numbers (only a damaged file has them) keep their order.
        std::memcpy(end, &record, sizeof(CueRecord));
        ++count_;
        std::stable_sort(records_, records_ + count_, before);
        return IndexOf(record.number);
    }
    // The table is in order: the new record goes to the place the sort would give
    // it, behind any record with the same number.
    CueRecord* place = std::upper_bound(records_, end, record, before);
    std::memmove(place + 1, place, static_cast<std::size_t>(end - place) * sizeof(CueRecord));
    std::memcpy(place, &record, sizeof(CueRecord));
    ++count_;
    return IndexOf(record.number);
}

int CueTable::IndexOf(std::uint32_t number) const {
    for (int i = 0; i < count_; ++i) {
        if (records_[i].number == number) return i;
    }
    return -1;
}

bool CueTable::Get(int index, CueRecord& record) const {
    if (index < 0 || index >= count_) return false;
    std::memcpy(&record, &records_[index], sizeof(CueRecord));
    return true;
}

bool CueTable::Replace(int index, const CueRecord& record) {
    if (index < 0 || index >= count_) return false;
    std::memcpy(&records_[index], &record, sizeof(CueRecord));
    return true;
}

bool CueTable::Remove(int index) {
    if (index < 0 || index >= count_) return false;
    const int after = count_ - index - 1;
    if (after > 0) {
        std::memmove(&records_[index], &records_[index + 1],
                     static_cast<std::size_t>(after) * sizeof(CueRecord));
    }
    --count_;
    std::memset(&records_[count_], 0, sizeof(CueRecord));
    return true;
}

bool CueTable::InsertAt(int index, const CueRecord& record) {
    if (records_ == nullptr || count_ >= kCueTableCapacity || index < 0 || index > count_) return false;
    std::memmove(&records_[index + 1], &records_[index],
                 static_cast<std::size_t>(count_ - index) * sizeof(CueRecord));
    std::memcpy(&records_[index], &record, sizeof(CueRecord));
    ++count_;
    return true;
}

void CueTable::SetCountFromFile(int count) {
    count_ = std::clamp(count, 0, records_ != nullptr ? kCueTableCapacity : 0);
}

void CueTable::Swap(CueTable& other) noexcept {
    std::swap(records_, other.records_);
    std::swap(count_, other.count_);
}

}  // namespace kalvero
