// A player's terminal or session manager ending the game in the middle of
// a run: the game quits as it does on Escape, with status 0, and stores
// nothing of the unfinished run.
#include <signal.h>

#include "window_test.h"

namespace {

struct SignalCase {
    const char* name;
    int signal;
    // highscore.dat before the run; a score any run beats, or none.
    std::optional<std::vector<uint8_t>> before;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SignalTest : public WindowTest, public ::testing::WithParamInterface<SignalCase> {};

} // namespace

TEST_P(SignalTest, SignalDuringPlayQuitsWithStatusZeroAndWritesNothing) {
    const SignalCase& signal = GetParam();
    ASSERT_DONE(session.launch(SessionSetup{true, true, signal.before}));
    ASSERT_DONE(clickIntoPlay(150ms));
    session.sendSignal(signal.signal);
    ASSERT_TRUE(session.waitForExit(Soon)) << "the game did not end on the signal";
    EXPECT_EQ(session.exitStatus(), 0) << session.describeEnd();
    if (signal.before) {
        EXPECT_EQ(session.readFile("highscore.dat"), *signal.before);
    } else {
        EXPECT_FALSE(session.fileExists("highscore.dat")) << "quitting wrote the high score";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SignalCase{"TermNoFile", SIGTERM, std::nullopt},
                                           SignalCase{"TermBeatenScore", SIGTERM,
                                                      highScoreBytes(1)},
                                           SignalCase{"IntNoFile", SIGINT, std::nullopt},
                                           SignalCase{"IntBeatenScore", SIGINT, highScoreBytes(1)}),
                         [](const auto& info) { return std::string(info.param.name); });
