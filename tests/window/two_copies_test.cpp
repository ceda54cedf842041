// Two copies of the game playing in one folder, each in a window of its own,
// as when a player starts the game twice: the best score of both stays, and
// a reset in one stands for the other.
#include "window_test.h"

namespace {

class TwoCopiesTest : public WindowTest {
protected:
    void TearDown() override {
        if (HasFailure()) {
            other.keepDirectory();
            std::printf("Output of the second copy: %s\n", other.directory().c_str());
        }
        WindowTest::TearDown();
    }

    // Both copies started, the first with its folder holding `before`; each
    // has read highscore.dat at start-up, before either plays.
    std::string launchBoth(const SessionSetup& first) {
        std::string failure = session.launch(first);
        if (!failure.empty()) {
            return failure;
        }
        other.playBeside(session);
        return other.launch();
    }

    // A run in the second copy with the button held throughout: the ceiling
    // in tick 30. Its game-over screen must show that high score.
    std::string secondCopyEndsARunOf30(unsigned highScoreShown) {
        std::string failure = other.press();
        RgbImage shown;
        if (failure.empty()) {
            const ScreenLayout screen = gameOverScreen(fonts, 30, highScoreShown);
            const TextLine& line = screen.lines[2];
            const RgbImage expected = renderScreen(fonts, screen, RgbImage(256, 128));
            if (!other.waitForPicture(expected,
                                      {0, line.y, layout::WindowWidth, fonts.lineHeight()},
                                      RunTimeout, &shown)) {
                failure = "the second copy's game-over screen shows no \"" + line.text +
                          "\"; last picture " + other.save(shown, "game-over");
            }
        }
        const std::string released = other.release();
        return failure.empty() ? released : failure;
    }

    GameSession other;
};

// The first copy beats 30 with a short press; the second copy, which read
// no score at start-up, then ends a run of 30 and must keep the first's best.
TEST_F(TwoCopiesTest, ALowerRunInTheOtherCopyKeepsTheBest) {
    ASSERT_DONE(launchBoth(SessionSetup{}));
    ASSERT_DONE(session.click(250ms));
    const std::optional<uint32_t> best = session.waitForHighScore(RunTimeout);
    ASSERT_TRUE(best.has_value()) << "the first copy's run wrote no score";
    ASSERT_GT(*best, 30u) << "the first copy's run must beat the second's 30";
    RgbImage shown;
    ASSERT_DONE(waitForLine(gameOverScreen(fonts, *best, *best), 2, &shown));

    ASSERT_DONE(secondCopyEndsARunOf30(*best));
    EXPECT_EQ(session.readFile("highscore.dat"), highScoreBytes(*best))
        << "the second copy's lower run replaced the best";
}

// Both read a best of 9999; the first resets it, and the second copy's run
// of 30 is then the best, not the 9999 it remembered.
TEST_F(TwoCopiesTest, AResetInOneCopyStandsForTheOther) {
    ASSERT_DONE(launchBoth(SessionSetup{true, true, highScoreBytes(9999)}));
    ASSERT_DONE(session.tapKey("r"));
    ASSERT_TRUE(session.waitForHighScoreFile(highScoreBytes(0), Soon)) << "the reset wrote no 0";

    ASSERT_DONE(secondCopyEndsARunOf30(30));
    EXPECT_EQ(session.readFile("highscore.dat"), highScoreBytes(30));
}

} // namespace
