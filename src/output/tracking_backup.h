// A tracking backup's role: whether this machine is the primary or follows one, and
// what it knows of that one (its address, whether the shows agree, when it was last
// heard). Plain logic on the time points the caller passes, so that it runs on the
// cue engine's clock; the engine holds it under the show lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kalvero {

class TrackingBackup {
public:
    using Clock = std::chrono::steady_clock;

    // The operator's takeover: a second GO within this time of the first.
    static constexpr std::chrono::milliseconds kTakeoverPresses{2000};
    // A primary that took over claims again at most this often while it hears another.
    static constexpr std::chrono::milliseconds kClaimInterval{500};

    // A run starts as the primary, or as a backup (Kalvero --backup).
    explicit TrackingBackup(bool backup = false) { Reset(backup); }
    void Reset(bool backup);

    bool backup() const { return backup_; }
    // A backup has heard a primary since it became one.
    bool heard() const { return heard_; }
    // A backup that heard a primary and has not heard it for the takeover time (as last
    // checked).
    bool lost() const { return backup_ && lost_; }
    // The address (host byte order) of the primary followed, or of the machine that
    // took over from this one; 0 before any was heard.
    std::uint32_t primaryAddress() const { return primary_; }
    // The last primary heard has the same show digest as this machine.
    bool digestsAgree() const { return digestsAgree_; }
    // A primary that became one by taking over.
    bool tookOver() const { return !backup_ && tookOver_; }
    // A backup that was a primary until another machine took over.
    bool stoodDown() const { return backup_ && stoodDown_; }

    // A heartbeat from another machine with its show digest. A backup follows it; a
    // primary that took over answers true when it should claim the role again (send
    // its takeover), so that an old primary that comes back stands down.
    bool OnAlive(Clock::time_point now, std::uint32_t from, std::uint32_t digest, std::uint32_t ownDigest);
    // A takeover from another machine. A primary with the same show stands down and
    // follows it (answers true), unless it has just taken over itself and has the
    // lower address: of two takeovers at once, one wins. A backup counts it as heard.
    bool OnTakeover(Clock::time_point now, std::uint32_t from, std::uint32_t digest, std::uint32_t ownDigest,
                    std::uint32_t ownAddress);

    // Looks at the time: a backup that heard a primary and then nothing for takeover
    // calls it lost; with automatic on it then takes over (answers true). Never while
    // heartbeats come.
    bool Check(Clock::time_point now, std::chrono::milliseconds takeover, bool automatic);
    // When Check must look again; none while nothing can change by time alone.
    std::optional<Clock::time_point> NextCheck(std::chrono::milliseconds takeover) const;

    // Whether the operator may take over now: a backup that hears no primary (lost,
    // or none heard yet).
    bool MayTakeOver(Clock::time_point now, std::chrono::milliseconds takeover) const;
    // A GO of the operator on a backup: answers true when it is the second within
    // kTakeoverPresses while the backup may take over, which is the takeover.
    bool OnGoPressed(Clock::time_point now, std::chrono::milliseconds takeover);
    // Becomes the primary.
    void TakeOver(Clock::time_point now);

private:
    void Heard(Clock::time_point now, std::uint32_t from, bool agree);

    bool backup_ = false;
    bool heard_ = false;
    bool lost_ = false;
    bool tookOver_ = false;
    bool stoodDown_ = false;
    bool digestsAgree_ = true;
    std::uint32_t primary_ = 0;
    Clock::time_point lastHeard_{};
    Clock::time_point lastClaim_{};
    bool claimed_ = false;
    std::optional<Clock::time_point> firstPress_;
};

}  // namespace kalvero
