// The run's first tick in a real window: it comes right after the click that
// starts the run, whose first picture newRun has just presented, so main must
// not present it; every later tick is presented. The present probe counts
// the game's presents and reads the worm's rows in each one.
#include <sstream>

#include "present_log.h"
#include "window_test.h"

namespace {

// The presents of one run: the run's first picture, the field presents of
// its ticks, and the game-over screen after them.
struct RunPresents {
    Present firstPicture;
    std::vector<Present> ticks;
};

// The first run in the presents from `from` on that has reached its
// game-over screen: a whole-window present, field presents, another
// whole-window present.
std::optional<RunPresents> runIn(const std::vector<Present>& presents, size_t from, size_t* next) {
    for (size_t i = from; i + 1 < presents.size(); ++i) {
        if (!presents[i].wholeWindow() || !presents[i + 1].fieldOnly()) {
            continue;
        }
        RunPresents run{presents[i], {}};
        size_t j = i + 1;
        while (j < presents.size() && presents[j].fieldOnly()) {
            run.ticks.push_back(presents[j++]);
        }
        if (j < presents.size() && presents[j].wholeWindow()) {
            *next = j + 1;
            return run;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string describe(const std::optional<TrailSegment>& trail) {
    std::ostringstream out;
    if (trail) {
        out << "rows " << trail->top << " to " << trail->bottom;
    } else {
        out << "no worm";
    }
    return out.str();
}

} // namespace

TEST_F(WindowTest, FirstTickOfARunIsNotPresentedAndEveryLaterOneIs) {
    const std::string log = session.presentsLog();
    ASSERT_DONE(session.launch());

    // With the button held from the click on, the worm rises into the
    // ceiling in tick 30: ticks 0 to 30, of which 1 to 30 are presented.
    const Flight flight = flyAfterPress(1000, 171);
    ASSERT_EQ(flight.score(), 30);
    // A first tick that the machine held up for 22 ms after the run's first
    // picture may rightly be presented; such a run proves nothing, and the
    // next one is tried.
    const int attempts = 3;
    size_t from = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        ASSERT_DONE(session.press());
        std::optional<RunPresents> run;
        size_t next = 0;
        ASSERT_TRUE(waitUntil(RunTimeout,
                              [&] {
                                  run = runIn(readPresents(log), from, &next);
                                  return run.has_value();
                              }))
            << "no run from its first picture to its game-over screen in " << log;
        from = next;
        ASSERT_DONE(session.release());

        ASSERT_FALSE(run->ticks.empty());
        ASSERT_FALSE(run->firstPicture.trail.has_value())
            << "the run's first picture shows the worm: " << describe(run->firstPicture.trail);
        const Present& first = run->ticks.front();
        // The run's start is stamped after its first picture and the first
        // tick's clock reading comes before that tick's present, so this
        // bounds the time between them from above.
        const uint32_t sinceStart = first.ticks - run->firstPicture.ticks;
        if (first.trail == flight.trail[0]) {
            ASSERT_GE(sinceStart, 22u) << "tick 0 was presented although it came within "
                                       << sinceStart << " ms of the run's first picture";
        } else {
            ASSERT_EQ(run->ticks.size(), flight.trail.size() - 1)
                << "presents of ticks in a run that crashed in tick 30";
            for (size_t tick = 1; tick < flight.trail.size(); ++tick) {
                EXPECT_EQ(run->ticks[tick - 1].trail, flight.trail[tick])
                    << "present " << tick - 1 << " shows " << describe(run->ticks[tick - 1].trail)
                    << ", not tick " << tick;
            }
            return;
        }
        // Back to the title screen for the next run.
        ASSERT_DONE(session.click());
    }
    GTEST_SKIP() << "in " << attempts << " runs the first tick came 22 ms or more after the run's "
                 << "first picture: the machine is too busy to show the rule";
}
