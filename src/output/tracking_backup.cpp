#include "output/tracking_backup.h"

namespace kalvero {

void TrackingBackup::Reset(bool backup) {
    backup_ = backup;
    heard_ = lost_ = tookOver_ = stoodDown_ = claimed_ = false;
    digestsAgree_ = true;
    primary_ = 0;
    lastHeard_ = lastClaim_ = Clock::time_point{};
    firstPress_.reset();
}

void TrackingBackup::Heard(Clock::time_point now, std::uint32_t from, bool agree) {
    heard_ = true;
    lost_ = false;
    lastHeard_ = now;
    primary_ = from;
    digestsAgree_ = agree;
    // A press before the primary was heard again counts no more.
    firstPress_.reset();
}

bool TrackingBackup::OnAlive(Clock::time_point now, std::uint32_t from, std::uint32_t digest,
                             std::uint32_t ownDigest) {
    if (backup_) {
        Heard(now, from, digest == ownDigest);
        return false;
    }
    // Another machine says it is the primary of this show. Only a machine that took
    // over claims against it; one that was the primary from its start waits to be told.
    if (!tookOver_ || digest != ownDigest) return false;
    if (claimed_ && now - lastClaim_ < kClaimInterval) return false;
    claimed_ = true;
    lastClaim_ = now;
    return true;
}

bool TrackingBackup::OnTakeover(Clock::time_point now, std::uint32_t from, std::uint32_t digest,
                                std::uint32_t ownDigest, std::uint32_t ownAddress) {
    if (backup_) {
        Heard(now, from, digest == ownDigest);
        return false;
    }
    if (digest != ownDigest) return false;
    // Two machines that took over at the same moment: the lower address stays.
    if (tookOver_ && claimed_ && now - lastClaim_ < kClaimInterval && ownAddress < from) return false;
    backup_ = true;
    stoodDown_ = true;
    tookOver_ = false;
    claimed_ = false;
    Heard(now, from, true);
    return true;
}

bool TrackingBackup::Check(Clock::time_point now, std::chrono::milliseconds takeover, bool automatic) {
    if (!backup_ || !heard_) return false;
    if (now - lastHeard_ < takeover) return false;
    lost_ = true;
    if (!automatic) return false;
    TakeOver(now);
    return true;
}

std::optional<TrackingBackup::Clock::time_point> TrackingBackup::NextCheck(
    std::chrono::milliseconds takeover) const {
    if (!backup_ || !heard_ || lost_) return std::nullopt;
    return lastHeard_ + takeover;
}

bool TrackingBackup::MayTakeOver(Clock::time_point now, std::chrono::milliseconds takeover) const {
    return backup_ && (!heard_ || now - lastHeard_ >= takeover);
}

bool TrackingBackup::OnGoPressed(Clock::time_point now, std::chrono::milliseconds takeover) {
    if (!MayTakeOver(now, takeover)) {
        firstPress_.reset();
        return false;
    }
    if (firstPress_ && now - *firstPress_ <= kTakeoverPresses) {
        TakeOver(now);
        return true;
    }
    firstPress_ = now;
    return false;
}

void TrackingBackup::TakeOver(Clock::time_point now) {
    backup_ = false;
    tookOver_ = true;
    stoodDown_ = false;
    lost_ = false;
    firstPress_.reset();
    // The takeover is this machine's claim.
    claimed_ = true;
    lastClaim_ = now;
}

}  // namespace kalvero
