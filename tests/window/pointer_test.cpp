// The pointer belongs to the game only while a run is in play: another X
// client cannot grab it then and the cursor is hidden; every still screen
// gives it back and shows the cursor.
#include "window_test.h"

namespace {

class PointerTest : public WindowTest {
protected:
    // Empty when the pointer is as the game should leave it: held and
    // hidden during play, free and shown on a still screen.
    std::string pointerProblems(bool inPlay) {
        const int grab = session.tryGrabPointer();
        const std::optional<bool> shown = session.cursorShown();
        std::string problems;
        if (grab != (inPlay ? AlreadyGrabbed : GrabSuccess)) {
            problems += "another client's XGrabPointer answered " + std::to_string(grab) +
                        (inPlay ? ", not AlreadyGrabbed; " : ", not GrabSuccess; ");
        }
        if (!shown.has_value()) {
            problems += "the X server tells nothing of the cursor; ";
        } else if (*shown == inPlay) {
            problems += inPlay ? "the cursor shows; " : "the cursor is hidden; ";
        }
        return problems;
    }

    // As pointerProblems during play; the first run of a fresh folder
    // writes highscore.dat on its crash tick, before the game lets go of
    // the pointer, so a missing file afterwards proves the run was in play.
    std::string pointerProblemsInPlay(const std::string& when) {
        const std::string problems = pointerProblems(true);
        if (session.fileExists("highscore.dat")) {
            return "the run ended before the pointer was looked at " + when;
        }
        return problems.empty() ? "" : when + ": " + problems;
    }

    std::string pointerProblemsOnScreen(const std::string& screen) {
        const std::string problems = pointerProblems(false);
        return problems.empty() ? "" : "on the " + screen + ": " + problems;
    }

    // Waits for a tick after the picture: the loop takes the pointer
    // before it ticks again after a resume.
    std::string waitForTickAfter(const RgbImage& before, const PixelRect& rect) {
        RgbImage now;
        if (waitUntil(Soon, [&] {
                now = session.shotOf(rect);
                return !now.empty() && now != before.crop(rect);
            })) {
            return "";
        }
        return "the run did not go on; last picture " + session.save(session.shot(), "stuck");
    }
};

} // namespace

TEST_F(PointerTest, ARunHoldsAndHidesThePointerAndEveryStillScreenGivesItBack) {
    ASSERT_DONE(session.launch());
    EXPECT_EQ(pointerProblemsOnScreen("title screen"), "");

    ASSERT_DONE(clickIntoPlay(150ms));
    EXPECT_EQ(pointerProblemsInPlay("after the click that started the run"), "");

    RgbImage shown;
    ASSERT_DONE(session.tapKey("p"));
    ASSERT_DONE(waitForLine(pauseScreen(fonts), 0, &shown, false));
    EXPECT_EQ(pointerProblemsOnScreen("pause screen"), "");

    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForTickAfter(shown, layout::Field));
    EXPECT_EQ(pointerProblemsInPlay("after resuming from the pause"), "");

    ASSERT_DONE(session.tapKey("F1"));
    ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts)));
    EXPECT_EQ(pointerProblemsOnScreen("first about page"), "");
    ASSERT_DONE(session.tapKey("a"));
    ASSERT_DONE(waitForScreen(aboutSecondScreen(fonts)));
    EXPECT_EQ(pointerProblemsOnScreen("second about page"), "");

    // The run comes back with the whole window drawn, then ticks on.
    ASSERT_DONE(session.click());
    RgbImage resumed;
    ASSERT_TRUE(waitUntil(Soon,
                          [&] {
                              resumed = session.shot();
                              return !resumed.empty() && playFrameShown(resumed);
                          }))
        << "the run did not come back: " << session.save(resumed, "resumed");
    ASSERT_DONE(waitForTickAfter(resumed, layout::Field));
    EXPECT_EQ(pointerProblemsInPlay("after resuming from the about pages"), "");

    const std::optional<uint32_t> score = session.waitForHighScore(RunTimeout);
    ASSERT_TRUE(score.has_value()) << "the run never ended";
    ASSERT_DONE(waitForLine(gameOverScreen(fonts, *score, *score), 0, &shown));
    EXPECT_EQ(pointerProblemsOnScreen("game-over screen"), "");

    // Through the about pages after the crash back to the title.
    ASSERT_DONE(session.tapKey("a"));
    ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts)));
    EXPECT_EQ(pointerProblemsOnScreen("first about page after the crash"), "");
    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForScreen(aboutSecondScreen(fonts)));
    EXPECT_EQ(pointerProblemsOnScreen("second about page after the crash"), "");
    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForScreen(titleScreen(fonts)));
    EXPECT_EQ(pointerProblemsOnScreen("title screen after the run"), "");
}
