// The ways between the screens: the about key from every screen, the pause
// key only in play, resuming a run from the about pages, the reset on the
// game-over screen, and a held button that is no click.
#include <functional>

#include "window_test.h"

namespace {

struct FromScreenCase {
    const char* name;
    // Brings a launched game to the screen; a run in play when null.
    std::optional<StillScreen> screen;
};

void PrintTo(const FromScreenCase& c, std::ostream* out) {
    *out << c.name;
}

class AboutKeyTest : public WindowTest, public ::testing::WithParamInterface<FromScreenCase> {};

} // namespace

TEST_P(AboutKeyTest, AboutKeysAlternateThePages) {
    const auto& screen = GetParam().screen;
    if (screen) {
        ASSERT_DONE(reach(*screen));
    } else {
        ASSERT_DONE(session.launch());
        std::chrono::milliseconds heldFor(0);
        ASSERT_DONE(session.click(50ms, &heldFor));
        ASSERT_DONE(waitForPlay(ticksWithin(heldFor)));
    }
    const std::vector<uint8_t> highScoreBefore = session.readFile("highscore.dat");
    ASSERT_DONE(session.tapKey("a"));
    ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts)));
    ASSERT_DONE(session.tapKey("F1"));
    ASSERT_DONE(waitForScreen(aboutSecondScreen(fonts)));
    ASSERT_DONE(session.tapKey("a"));
    RgbImage page;
    ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts), RgbImage(), &page));
    // Well over the length of a run without help: a run going on behind the
    // pages would end and store its score meanwhile.
    EXPECT_TRUE(holdsThroughout(1500ms,
                                [&] {
                                    return session.readFile("highscore.dat") == highScoreBefore &&
                                           session.shot() == page;
                                }))
        << "the run went on behind the pages or the page changed: "
        << session.save(session.shot(), "after");
}

INSTANTIATE_TEST_SUITE_P(Screens, AboutKeyTest,
                         ::testing::Values(FromScreenCase{"Title", StillScreen::Title},
                                           FromScreenCase{"Playing", std::nullopt},
                                           FromScreenCase{"Paused", StillScreen::Paused},
                                           FromScreenCase{"GameOver", StillScreen::GameOver}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct PauseKeyCase {
    const char* name;
    StillScreen screen;
    const char* key;
};

void PrintTo(const PauseKeyCase& c, std::ostream* out) {
    *out << c.name;
}

class PauseKeyTest : public WindowTest, public ::testing::WithParamInterface<PauseKeyCase> {};

} // namespace

TEST_P(PauseKeyTest, PauseKeyIsIgnoredOutsidePlay) {
    ASSERT_DONE(reach(GetParam().screen));
    RgbImage before;
    ASSERT_TRUE(session.waitForStill(Soon, &before));
    ASSERT_DONE(session.tapKey(GetParam().key));
    EXPECT_TRUE(staysUnchanged(before)) << "the screen changed: " << session.save(before, "before")
                                        << " " << session.save(session.shot(), "after");
    EXPECT_TRUE(session.gameRunning()) << session.describeEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PauseKeyTest,
    ::testing::Values(PauseKeyCase{"TitleP", StillScreen::Title, "p"},
                      PauseKeyCase{"TitleF2", StillScreen::Title, "F2"},
                      PauseKeyCase{"PausedP", StillScreen::Paused, "p"},
                      PauseKeyCase{"GameOverF2", StillScreen::GameOver, "F2"},
                      PauseKeyCase{"AboutFirstP", StillScreen::AboutFirst, "p"},
                      PauseKeyCase{"AboutSecondF2", StillScreen::AboutSecond, "F2"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ResumeCase {
    const char* name;
    bool pausedFirst;
};

void PrintTo(const ResumeCase& c, std::ostream* out) {
    *out << c.name;
}

class ResumeTest : public WindowTest, public ::testing::WithParamInterface<ResumeCase> {};

} // namespace

// The resuming press is held for several ticks, so the resumed run climbs
// for a while: the crash picture then shows one run with a second press,
// starting in the tick after the paused one. A new run instead would show
// a single press.
TEST_P(ResumeTest, ClickOnTheSecondAboutPageResumesTheRunWithTheWholeWindow) {
    std::optional<PressExplanation> paused;
    RgbImage pausedShot;
    if (GetParam().pausedFirst) {
        ASSERT_DONE(reach(StillScreen::Paused));
        ASSERT_TRUE(session.waitForStill(Soon, &pausedShot));
        paused = explainPress(fieldOf(pausedShot), ticksWithin(200ms), PauseLabelRows);
        ASSERT_TRUE(paused.has_value()) << session.save(pausedShot, "paused");
        ASSERT_DONE(session.tapKey("a"));
        ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts)));
        ASSERT_DONE(session.tapKey("a"));
    } else {
        ASSERT_DONE(session.launch());
        // Some ticks of falling between the two presses tell them apart.
        ASSERT_DONE(session.input(
            {"mousedown", "1", "sleep", "0.05", "mouseup", "1", "sleep", "0.2", "key", "F1"}));
        ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts)));
        ASSERT_DONE(session.click());
    }
    ASSERT_DONE(waitForScreen(aboutSecondScreen(fonts)));
    ASSERT_FALSE(session.fileExists("highscore.dat"));

    ASSERT_DONE(session.click(200ms));
    RgbImage shot;
    ASSERT_TRUE(waitUntil(Soon, [&] {
        shot = session.shot();
        return session.fileExists("highscore.dat") || (!shot.empty() && playFrameShown(shot));
    }));
    ASSERT_TRUE(playFrameShown(shot))
        << "the about page stayed around the field: " << session.save(shot, "resumed");
    const std::optional<uint32_t> score = session.waitForHighScore(RunTimeout);
    ASSERT_TRUE(score.has_value()) << "the resumed run never ended";
    RgbImage crash;
    ASSERT_DONE(waitForLine(gameOverScreen(fonts, *score, *score), 0, &crash));
    ASSERT_TRUE(session.waitForStill(Soon, &crash));
    const int crashTick = static_cast<int>(*score);
    std::optional<int> resumeTick;
    if (paused) {
        resumeTick = paused->tick + 1;
    }
    const auto presses = explainTwoPresses(fieldOf(crash), crashTick, ticksWithin(200ms),
                                           ticksWithin(400ms), resumeTick);
    ASSERT_TRUE(presses.has_value())
        << "the crash picture is no run resumed with a press: " << session.save(crash, "crash");
    EXPECT_TRUE(presses->flight.crashed);
    if (paused) {
        EXPECT_EQ(sameRun(fieldOf(pausedShot), paused->tick, fieldOf(crash), crashTick), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ResumeTest,
                         ::testing::Values(ResumeCase{"FromPause", true},
                                           ResumeCase{"FromPlay", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ResetOnTheGameOverScreenRewritesTheFileButNotTheScreen) {
    ASSERT_DONE(reach(StillScreen::GameOver));
    ASSERT_EQ(session.readFile("highscore.dat"), highScoreBytes(30));
    RgbImage gameOver;
    ASSERT_TRUE(session.waitForStill(Soon, &gameOver));
    ASSERT_DONE(session.tapKey("r"));
    EXPECT_TRUE(session.waitForHighScoreFile(highScoreBytes(0), Soon));
    EXPECT_TRUE(staysUnchanged(gameOver))
        << "the screen was redrawn: " << session.save(session.shot(), "after");
}

TEST_F(WindowTest, ResetDuringPlayLetsTheRunSetTheNewHighScore) {
    ASSERT_DONE(session.launch(SessionSetup{true, true, highScoreBytes(9999)}));
    ASSERT_DONE(session.input({"mousedown", "1", "sleep", "0.05", "mouseup", "1", "key", "r"}));
    ASSERT_TRUE(session.waitForHighScoreFile(highScoreBytes(0), Soon));
    std::optional<uint32_t> score;
    ASSERT_TRUE(waitUntil(RunTimeout, [&] {
        score = session.waitForHighScore(0ms);
        return score.has_value() && *score != 0;
    })) << "the run's score did not become the high score";
    RgbImage gameOver;
    ASSERT_DONE(waitForLine(gameOverScreen(fonts, *score, *score), 3, &gameOver));
}

TEST_F(WindowTest, ButtonHeldWhenAScreenAppearsIsNoClick) {
    ASSERT_DONE(session.launch());
    // The run ends while the button is still held from the starting click.
    ASSERT_DONE(session.press());
    RgbImage gameOver;
    ASSERT_DONE(waitForLine(gameOverScreen(fonts, 30, 30), 1, &gameOver));
    ASSERT_TRUE(session.waitForStill(Soon, &gameOver));
    ASSERT_DONE(session.release());
    EXPECT_TRUE(staysUnchanged(gameOver)) << "releasing the held button acted as a click";
    // A fresh press acts at once, before its release; the title then shows
    // an empty field although the finished run's tunnel is still there.
    ASSERT_DONE(session.press());
    ASSERT_DONE(waitForScreen(titleScreen(fonts)));
    ASSERT_DONE(session.release());
    RgbImage title;
    ASSERT_TRUE(session.waitForStill(Soon, &title));
    EXPECT_EQ(screenProblems(title, titleScreen(fonts), RgbImage(256, 128), "title"), "");
}

// The run on the game-over screen has crashed: clicking through the about
// pages opened from there leads to the title screen, not back into it.
TEST_F(WindowTest, AboutPagesOpenedAfterACrashLeadBackToTheTitle) {
    ASSERT_DONE(reach(StillScreen::GameOver));
    ASSERT_DONE(session.tapKey("a"));
    ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts)));
    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForScreen(aboutSecondScreen(fonts)));
    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForScreen(titleScreen(fonts)));
    EXPECT_TRUE(staysUnchanged(session.shot())) << "a run went on behind the title screen";
    EXPECT_EQ(session.readFile("highscore.dat"), highScoreBytes(30));
}
