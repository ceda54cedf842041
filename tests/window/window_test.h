#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "expected_screens.h"
#include "game_session.h"
#include "layout.h"
#include "screen_check.h"
#include "wait_until.h"
#include "worm_flight.h"

// Fails the test with the reason when a harness step did not work.
#define ASSERT_DONE(step)                                                                          \
    do {                                                                                           \
        const std::string failure_ = (step);                                                       \
        ASSERT_TRUE(failure_.empty()) << failure_;                                                 \
    } while (false)

using namespace std::chrono_literals;

// Long enough for a loaded machine running several games at once; waits
// end as soon as their condition holds.
const std::chrono::milliseconds Soon = 10s;
// A run without help lasts well under a second.
const std::chrono::milliseconds RunTimeout = 30s;
// How long a screen must stay as it is to count as unchanged: many ticks.
const std::chrono::milliseconds Unchanged = 400ms;

// A game under test with the fonts it writes with; keeps the session's
// directory, screenshots included, when the test fails.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_DONE(fonts.load(WYRMBORE_DATA_DIR)); }

    void TearDown() override {
        if (HasFailure()) {
            session.keepDirectory();
            std::printf("Pictures and output of this test: %s\n", session.directory().c_str());
        }
    }

    static RgbImage fieldOf(const RgbImage& shot) { return shot.crop(layout::Field); }

    // Empty when the picture shows the screen, else the problems with the
    // paths of the saved picture and of the expected one.
    std::string screenProblems(const RgbImage& shot, const ScreenLayout& screen,
                               const RgbImage& field, const std::string& name) {
        const std::vector<std::string> problems = checkScreen(shot, fonts, screen, field);
        if (problems.empty()) {
            return "";
        }
        return report(problems, session.save(shot, name),
                      session.save(renderScreen(fonts, screen, field), name + "-expected"));
    }

    // Waits until the window shows the screen exactly; the field (for
    // screens with one) must be known beforehand, an empty one by default.
    std::string waitForScreen(const ScreenLayout& screen, const RgbImage& field = RgbImage(),
                              RgbImage* shown = nullptr) {
        const RgbImage expected =
            renderScreen(fonts, screen, field.empty() ? RgbImage(256, 128) : field);
        RgbImage last;
        if (session.waitForPicture(expected, layout::Window, Soon, &last)) {
            if (shown != nullptr) {
                *shown = last;
            }
            return "";
        }
        return "the " + screen.name + " screen did not appear:\n" +
               screenProblems(last, screen, field.empty() ? RgbImage(256, 128) : field,
                              screen.name);
    }

    // Waits until one line of the screen stands in the window as drawn by
    // the font routines: a sign that the screen is up.
    std::string waitForLine(const ScreenLayout& screen, size_t line, RgbImage* shown) {
        const RgbImage expected = renderScreen(fonts, screen, RgbImage(256, 128));
        const PixelRect band{0, screen.lines[line].y, layout::WindowWidth, fonts.lineHeight()};
        if (session.waitForPicture(expected, band, Soon, shown)) {
            return "";
        }
        return "no line \"" + screen.lines[line].text + "\" of the " + screen.name +
               " screen appeared; last picture " + session.save(*shown, "waiting");
    }

    // A screen that stays as it is for a while, with no high score written
    // meanwhile unless there was one before.
    bool staysUnchanged(const RgbImage& expected) {
        return holdsThroughout(Unchanged, [&] { return session.shot() == expected; });
    }

    GameSession session;
    ScreenFonts fonts;
};
