// The tracking backup's role on a clock the test moves: following, the primary lost
// after the takeover time, the automatic and the operator's takeover, and a primary that
// hears another take over.
#include "output/tracking_backup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kalvero {
namespace {

using namespace std::chrono_literals;
using Clock = TrackingBackup::Clock;

// The tests need only that these two digests differ; equal digests mean the same show.
constexpr std::uint32_t kShow = 0xC0FFEE;
constexpr std::uint32_t kOther = 0xBAD;
constexpr std::uint32_t kPrimary = 0x0A000001;  // 10.0.0.1
constexpr std::uint32_t kBackup = 0x0A000002;   // 10.0.0.2
constexpr auto kTakeover = 500ms;

// Keeps the moments used here far from a default-constructed time_point, which At(0ms) would
// otherwise equal.
const Clock::time_point t0 = Clock::time_point{} + 1000h;

Clock::time_point At(std::chrono::milliseconds ms) {
    return t0 + ms;
}

// The limit itself counts as lost: with the last heartbeat at 1000 ms, a check at 1499 ms sees 499
// ms of silence and still hears the primary, while one at 1500 ms sees the full 500 ms.
TEST(TrackingBackup, ABackupIsLostOnlyAfterTheTakeoverTimeWithoutAHeartbeat) {
    // Heartbeats every 100 ms up to `last`; then the check at `check`.
    struct Case {
        const char* name;
        std::chrono::milliseconds last;
        std::chrono::milliseconds check;
        bool automatic;
        bool lost;
        bool tookOver;
    } cases[] = {
        {"still heard", 1000ms, 1499ms, false, false, false},
        {"just lost", 1000ms, 1500ms, false, true, false},
        {"lost, automatic", 1000ms, 1500ms, true, false, true},
        {"heard, automatic", 1000ms, 1400ms, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingBackup backup(true);
        // Gives eleven heartbeats, 0 to 1000 ms, each followed by a check at the same moment that
        // must not take over, even in automatic mode.
        for (auto at = 0ms; at <= c.last; at += 100ms) {
            EXPECT_FALSE(backup.OnAlive(At(at), kPrimary, kShow, kShow));
            EXPECT_FALSE(backup.Check(At(at), kTakeover, c.automatic));
        }
        // The next check falls at 1000 + 500 = 1500 ms, the first moment at which Check can find
        // the primary lost.
        EXPECT_EQ(backup.NextCheck(kTakeover), At(c.last + kTakeover));
        // Check answers true only when it takes over. A loss without automatic mode gives false
        // and shows in lost() alone.
        EXPECT_EQ(backup.Check(At(c.check), kTakeover, c.automatic), c.tookOver);
        // After an automatic takeover lost() is false although the primary is silent, because the
        // machine no longer follows anyone.
        EXPECT_EQ(backup.lost(), c.lost);
        EXPECT_EQ(backup.backup(), !c.tookOver);
        EXPECT_EQ(backup.tookOver(), c.tookOver);
        EXPECT_EQ(backup.primaryAddress(), kPrimary);
    }
}

TEST(TrackingBackup, ABackupThatHeardNoPrimaryNeverTakesOverByItself) {
    TrackingBackup backup(true);
    // Sixty seconds is far beyond the takeover time, but without a first heartbeat there is no
    // silence to measure, so NextCheck is empty too.
    EXPECT_FALSE(backup.Check(At(60s), kTakeover, true));
    EXPECT_TRUE(backup.backup());
    EXPECT_FALSE(backup.NextCheck(kTakeover));
    // The operator may: there is nobody to follow.
    EXPECT_TRUE(backup.MayTakeOver(At(60s), kTakeover));
}

// A press counts only when the primary is already lost at that moment, and the second must come at
// most 2000 ms after the first. In the last case 2700 ms is 2100 ms after 600 ms, so it becomes a
// new first press, which 3000 ms then completes.
TEST(TrackingBackup, TheOperatorsTakeoverIsASecondGoWithinTwoSecondsWhileNoPrimaryIsHeard) {
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> presses;  // after the last heartbeat at 0
        bool tookOver;
    } cases[] = {
        {"one press", {600ms}, false},
        {"two while heard", {100ms, 300ms}, false},
        {"first while heard, second lost", {400ms, 700ms}, false},
        {"two while lost", {600ms, 2600ms}, true},
        {"too far apart", {600ms, 2601ms}, false},
        {"far apart, then a third", {600ms, 2700ms, 3000ms}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingBackup backup(true);
        backup.OnAlive(At(0ms), kPrimary, kShow, kShow);
        bool took = false;
        for (const auto press : c.presses) {
            // Automatic mode is off, so only the presses can cause a takeover.
            backup.Check(At(press), kTakeover, false);
            // OnGoPressed stands first so that || cannot skip the call once took is true.
            took = backup.OnGoPressed(At(press), kTakeover) || took;
        }
        EXPECT_EQ(took, c.tookOver);
        EXPECT_EQ(backup.backup(), !c.tookOver);
    }
}

TEST(TrackingBackup, AHeartbeatBetweenTwoPressesCancelsTheFirst) {
    TrackingBackup backup(true);
    backup.OnAlive(At(0ms), kPrimary, kShow, kShow);
    EXPECT_FALSE(backup.OnGoPressed(At(600ms), kTakeover));
    backup.OnAlive(At(700ms), kPrimary, kShow, kShow);  // it is back
    // Without the heartbeat at 700 ms this press would be the second within 700 ms. The primary is
    // lost again by now, 600 ms after that heartbeat, so the press counts only as a new first one.
    EXPECT_FALSE(backup.OnGoPressed(At(1300ms), kTakeover));
    EXPECT_TRUE(backup.backup());
}

TEST(TrackingBackup, TheBackupSaysWhetherTheShowsAgree) {
    TrackingBackup backup(true);
    // The sender's digest comes before this machine's own. Each heartbeat replaces the verdict of
    // the one before.
    backup.OnAlive(At(0ms), kPrimary, kOther, kShow);
    EXPECT_FALSE(backup.digestsAgree());
    backup.OnAlive(At(100ms), kPrimary, kShow, kShow);
    EXPECT_TRUE(backup.digestsAgree());
}

TEST(TrackingBackup, APrimaryStandsDownForATakeoverOfItsOwnShow) {
    struct Case {
        const char* name;
        bool ownTakeover;  // this machine took over itself, at 0
        std::chrono::milliseconds heardAt;
        std::uint32_t digest;
        std::uint32_t ownAddress;
        bool standsDown;
    } cases[] = {
        {"a primary from its start", false, 1000ms, kShow, kPrimary, true},
        {"another show", false, 1000ms, kOther, kPrimary, false},
        {"took over long ago", true, 5000ms, kShow, kPrimary, true},
        {"both at once, this one higher", true, 10ms, kShow, 0x0A000009, true},
        {"both at once, this one lower", true, 10ms, kShow, 0x0A000001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a backup can take over, so those cases start as one; after the next line the
        // machine is a primary in every case.
        TrackingBackup machine(c.ownTakeover);
        if (c.ownTakeover) machine.TakeOver(At(0ms));
        EXPECT_FALSE(machine.backup());
        EXPECT_EQ(machine.OnTakeover(At(c.heardAt), kBackup, c.digest, kShow, c.ownAddress), c.standsDown);
        EXPECT_EQ(machine.backup(), c.standsDown);
        EXPECT_EQ(machine.stoodDown(), c.standsDown);
        if (c.standsDown) {
            // Standing down also means following the machine that announced the takeover.
            EXPECT_EQ(machine.primaryAddress(), kBackup);
        }
    }
}

TEST(TrackingBackup, APrimaryThatTookOverClaimsAgainstAnotherNoMoreThanTwiceASecond) {
    TrackingBackup machine(true);
    machine.OnAlive(At(0ms), kPrimary, kShow, kShow);
    ASSERT_TRUE(machine.Check(At(500ms), kTakeover, true));
    // The old primary comes back and beats every 100 ms.
    std::vector<int> claims;
    for (int ms = 600; ms <= 1600; ms += 100) {
        // True here means the machine should claim its role again. The takeover at 500 ms and each
        // claim start a 500 ms pause, so of the beats from 600 to 1600 ms only 1000 and 1500 get a
        // claim.
        if (machine.OnAlive(At(std::chrono::milliseconds(ms)), kPrimary, kShow, kShow)) claims.push_back(ms);
    }
    EXPECT_EQ(claims, (std::vector<int>{1000, 1500}));
    // Another show's primary is none of its business; nor is anyone's to one that never
    // took over.
    EXPECT_FALSE(machine.OnAlive(At(5000ms), kPrimary, kOther, kShow));
    TrackingBackup plain(false);
    EXPECT_FALSE(plain.OnAlive(At(0ms), kBackup, kShow, kShow));
}

TEST(TrackingBackup, ABackupCountsATakeoverAsHearingTheNewPrimary) {
    TrackingBackup backup(true);
    // False because a machine that is already a backup has nothing to stand down from.
    EXPECT_FALSE(backup.OnTakeover(At(0ms), kBackup, kShow, kShow, kPrimary));
    EXPECT_TRUE(backup.backup());
    EXPECT_TRUE(backup.heard());
    EXPECT_EQ(backup.primaryAddress(), kBackup);
    // Only 100 ms have passed since the announcement, less than the takeover time, so the operator
    // has to wait just as after a heartbeat.
    EXPECT_FALSE(backup.MayTakeOver(At(100ms), kTakeover));
}

}  // namespace
}  // namespace kalvero
