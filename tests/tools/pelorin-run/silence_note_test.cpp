// The note on a silent run: when it is due on times the test gives, at the
// edges of its intervals, and what it says for each cause.
#include "silence_note.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"

namespace pelorin_run {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = SilenceSchedule::Clock;

// One step of a run, at a time since its start: speeds published, or the
// loop asking whether a note is due.
struct Step {
  nanoseconds at;
  bool published;
  std::optional<long> note;  // the seconds the note names, when one is due
  nanoseconds due;           // when the next note is due after the step
};

Step ask(nanoseconds at, std::optional<long> note, nanoseconds due) {
  return {at, false, note, due};
}
Step publish(nanoseconds at, nanoseconds due) { return {at, true, std::nullopt, due}; }

constexpr nanoseconds kJustBefore{1};

struct ScheduleCase {
  const char* name;
  std::vector<Step> steps;
};

const nanoseconds s3 = std::chrono::seconds(3);
const nanoseconds s8 = std::chrono::seconds(8);

const ScheduleCase kCases[] = {
    {"none until 3 s of silence, one at 3 s",
     {ask(s3 - kJustBefore, std::nullopt, s3), ask(s3, 3, s8)}},
    {"asked again at once: no second note",
     {ask(s3, 3, s8), ask(s3, std::nullopt, s8)}},
    {"repeats every 5 s, naming the whole silence",
     {ask(s3, 3, s8), ask(s8 - kJustBefore, std::nullopt, s8), ask(s8, 8, milliseconds(13000)),
      ask(milliseconds(13000), 13, milliseconds(18000))}},
    // A loop that woke late: the note says how long, the next is 5 s after it.
    {"a late note names its seconds, whole, and the next is 5 s after it",
     {ask(milliseconds(4999), 4, milliseconds(9999)),
      ask(milliseconds(9999) - kJustBefore, std::nullopt, milliseconds(9999)),
      ask(milliseconds(9999), 9, milliseconds(14999))}},
    {"a publication before the first note puts it off",
     {publish(milliseconds(2000), milliseconds(5000)), ask(s3, std::nullopt, milliseconds(5000)),
      ask(milliseconds(5000) - kJustBefore, std::nullopt, milliseconds(5000)),
      ask(milliseconds(5000), 3, milliseconds(10000))}},
    // The repeat due at 8 s goes; silence counts from the publication.
    {"a publication ends the notes, a new silence starts at 3 s",
     {ask(s3, 3, s8), publish(milliseconds(5000), s8), ask(s8 - kJustBefore, std::nullopt, s8),
      ask(s8, 3, milliseconds(13000))}},
    {"publications keep it silent",
     {publish(milliseconds(1000), milliseconds(4000)), publish(milliseconds(3500), milliseconds(6500)),
      ask(milliseconds(6000), std::nullopt, milliseconds(6500)),
      publish(milliseconds(6500) - kJustBefore, milliseconds(9500) - kJustBefore),
      ask(milliseconds(9000), std::nullopt, milliseconds(9500) - kJustBefore)}},
};

TEST(SilenceSchedule, TheFirstNoteIsDueThreeSecondsAfterTheStart) {
  const Clock::time_point start{std::chrono::seconds(100)};
  const SilenceSchedule schedule(start);
  EXPECT_EQ(schedule.due(), start + std::chrono::seconds(3));
}

TEST(SilenceSchedule, NotesAtTheEdgesOfTheirIntervals) {
  const Clock::time_point start{std::chrono::seconds(100)};
  for (const ScheduleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SilenceSchedule schedule(start);
    for (const Step& step : c.steps) {
      const auto at_ns = step.at.count();
      if (step.published) {
        schedule.published(start + step.at);
      } else {
        EXPECT_EQ(schedule.note_at(start + step.at), step.note) << "asked at " << at_ns << " ns";
      }
      EXPECT_EQ((schedule.due() - start).count(), step.due.count()) << "after " << at_ns << " ns";
    }
  }
}

// The text: the outputs switched off by the user come first, then the block
// giving up, then the subscriber's refusal, then dropped messages.
struct TextCase {
  const char* name;
  std::string channel;
  SilenceFacts facts;
  std::string text;
};

TEST(SilenceNoteText, NamesTheFirstCauseThatHolds) {
  vesk_test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  ASSERT_EQ(::setenv("VIDEO_SCENE_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  const std::string prefix = "no scene published for 7 s; ";
  const std::string gave_up =
      "the block gave up connecting (it logged \"Could not create subscriber\") and does not "
      "try again in this run";
  const std::string waiting_on_3 = "waiting for the video scene service on channel 3 at " +
                                   dir.path() + "/channel-3.sock";
  const TextCase cases[] = {
      {"waiting, no channel", "", {}, "waiting for the video scene service"},
      {"waiting on a channel, at its socket", "3", {}, waiting_on_3},
      {"a channel that is no number is named as given", "x", {},
       "waiting for the video scene service on channel x"},
      {"dropped messages", "3", {std::nullopt, false, "Received bad scene data"},
       "the block drops the scene messages it receives; the last record: \"Received bad "
       "scene data\""},
      {"giving up before dropped messages", "3", {std::nullopt, true, "Received bad scene data"},
       gave_up},
      {"switched off before all else", "3", {"off", true, "Received bad scene data"},
       "the outputs are switched off (input \"off\"), the input line on switches them on"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(silence_note(7, c.channel, c.facts), prefix + c.text);
  }
  // A runtime directory others may write: the subscriber refuses, which
  // comes before dropped messages.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  EXPECT_EQ(silence_note(7, "3", {std::nullopt, false, "Received bad scene data"}),
            prefix + "the subscriber library refuses to connect: " + dir.path() +
                " may be written by group or others");
  EXPECT_EQ(silence_note(7, "3", {std::nullopt, true, std::nullopt}), prefix + gave_up);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  ASSERT_EQ(::unsetenv("VIDEO_SCENE_RUNTIME_DIR"), 0);
}

}  // namespace
}  // namespace pelorin_run
