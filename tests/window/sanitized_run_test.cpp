// The game built with the address and undefined-behaviour sanitizers, in a
// real window: through every kind of screen and out again without a report.
#include <stdlib.h>

#include "window_test.h"

namespace {

// The sanitizers' reports start with these; anything else a library may
// print on standard error is no fault of the game.
bool holdsReport(const std::string& errors) {
    return errors.find("Sanitizer") != std::string::npos ||
           errors.find("runtime error") != std::string::npos;
}

// The game starts with the test's environment.
class SanitizedRunTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Whole stacks, so that the suppressions can name the library
        // calls; they are read by the game, not by this test program.
        // The present probe every session preloads comes before the
        // sanitizer's runtime in the game's libraries, which is harmless here.
        setenv("ASAN_OPTIONS", "fast_unwind_on_malloc=0:detect_leaks=1:verify_asan_link_order=0",
               1);
        setenv("LSAN_OPTIONS", "suppressions=" WYRMBORE_SANITIZER_SUPPRESSIONS, 1);
        setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1);
        // The JIT of Mesa's llvmpipe registers unwind tables in a way the
        // slow unwinder deadlocks on; softpipe draws the same without one.
        setenv("GALLIUM_DRIVER", "softpipe", 1);
    }
};

} // namespace

TEST_F(SanitizedRunTest, ARunThroughEveryScreenReportsNothing) {
    ASSERT_DONE(session.launch());
    ASSERT_DONE(waitForScreen(titleScreen(fonts)));
    ASSERT_DONE(clickIntoPlay(150ms));
    const std::optional<uint32_t> score = session.waitForHighScore(RunTimeout);
    ASSERT_TRUE(score.has_value()) << "the run never ended";
    RgbImage shown;
    ASSERT_DONE(waitForLine(gameOverScreen(fonts, *score, *score), 0, &shown));
    ASSERT_DONE(session.tapKey("a"));
    ASSERT_DONE(waitForScreen(aboutFirstScreen(fonts)));
    ASSERT_DONE(session.tapKey("a"));
    ASSERT_DONE(waitForScreen(aboutSecondScreen(fonts)));
    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForScreen(titleScreen(fonts)));
    ASSERT_DONE(session.tapKey("Escape"));
    // Leaks are looked for at exit, which takes a while under the sanitizers.
    ASSERT_TRUE(session.waitForExit(RunTimeout)) << "the game did not quit";
    EXPECT_EQ(session.exitStatus(), 0) << session.describeEnd() << "\n" << session.gameErrors();
    EXPECT_FALSE(holdsReport(session.gameErrors())) << session.gameErrors();
}
