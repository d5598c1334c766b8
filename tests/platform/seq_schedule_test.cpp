// When an ALSA port's events play through our queue: SeqSchedule alone, since the
// build machines have no sequencer.

#include <gtest/gtest.h>

#include "platform/SeqSchedule.h"

namespace vendrel {
namespace {

constexpr int64_t Ms = 1000000;

TEST(SeqScheduleTest, TimedMessagesPlayAtTheirMomentPlusTheLatencyOrAtOnce)
{
    SeqSchedule schedule;
    EXPECT_EQ(schedule.Untimed(100 * Ms), SeqSchedule::Direct) << "nothing queued: at once";
    // A step at 104 ms sends events of 100.5 and 103 ms: each at its moment + 12 ms.
    EXPECT_EQ(schedule.Timed(100 * Ms + Ms / 2, 104 * Ms), 112 * Ms + Ms / 2);
    EXPECT_EQ(schedule.Timed(103 * Ms, 104 * Ms), 115 * Ms);
    // A step 20 ms late: its event's time has passed, it plays at once.
    EXPECT_EQ(schedule.Timed(105 * Ms, 130 * Ms), 130 * Ms);
}

TEST(SeqScheduleTest, UntimedMessagesNeverOvertakeWhatIsQueued)
{
    SeqSchedule schedule;
    schedule.Timed(100 * Ms, 104 * Ms);   // queued for 112 ms
    schedule.Timed(98 * Ms, 104 * Ms);    // another track's earlier event: 110 ms
    EXPECT_EQ(schedule.Untimed(105 * Ms), 112 * Ms) << "a note-off of the stop goes after the last note-on";
    EXPECT_EQ(schedule.Untimed(112 * Ms), SeqSchedule::Direct) << "all played: at once";
    schedule.Timed(120 * Ms, 121 * Ms);
    schedule.Forget();   // the queue was emptied
    EXPECT_EQ(schedule.Untimed(122 * Ms), SeqSchedule::Direct);
}

TEST(SeqScheduleTest, ATimedMessageAfterAnUntimedOneNeverOvertakesIt)
{
    SeqSchedule schedule;
    schedule.Timed(100 * Ms, 101 * Ms);   // queued for 112 ms
    EXPECT_EQ(schedule.Untimed(102 * Ms), 112 * Ms) << "a program change of a chase";
    // A note whose moment lies earlier than the last queued one's still follows it.
    EXPECT_EQ(schedule.Timed(99 * Ms, 103 * Ms), 112 * Ms);
    EXPECT_EQ(schedule.Timed(104 * Ms, 104 * Ms), 116 * Ms);
}

} // namespace
} // namespace vendrel
