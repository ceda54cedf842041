// The game's sound as SDL's disk driver records it: silent on the still
// screens, the engine only while thrust is held, the crash at the run's end,
// nothing after M; and a game without a sound device plays as ever.
#include <algorithm>
#include <functional>

#include "sound_recording.h"
#include "window_test.h"

namespace {

// The peak levels of the crash burst and the new-best figure, as the game makes them.
constexpr double CrashDbfs = -10.0;
constexpr double NewBestDbfs = -14.0;
// The compatibility layer resamples the game's sound, which moves peaks a little.
constexpr double LevelTolerance = 1.5;

class SoundTest : public WindowTest {
protected:
    SoundRecording recording() {
        return SoundRecording::read(session.soundRecording(), GameSession::onCompatibilityLayer());
    }

    // Waits until the recording holds this many seconds of sound in all.
    std::string recordUntil(double seconds, SoundRecording* recorded) {
        if (waitUntil(Soon, [&] {
                *recorded = recording();
                return recorded->seconds() >= seconds;
            })) {
            return "";
        }
        return "the recording stopped at " + std::to_string(recorded->seconds()) + " s";
    }

    // Waits for the game-over screen, then records another second of it.
    std::string recordGameOver(SoundRecording* recorded) {
        RgbImage shown;
        std::string failure = waitForLine(gameOverScreen(fonts, 30, 30), 1, &shown);
        if (failure.empty()) {
            failure = recordUntil(recording().seconds() + 1.0, recorded);
        }
        return failure;
    }

    // Releases M, waits until sound.dat holds the choice, and then starts a
    // run held to its crash from the title, waiting for its game-over screen.
    // The recording's length when the choice was stored goes to *stored.
    std::string toggleThenRunHeld(uint8_t choice, size_t* stored, SoundRecording* recorded) {
        std::string failure = session.tapKey("m");
        if (failure.empty() && !waitUntil(Soon, [&] {
                return session.readFile("sound.dat") == std::vector<uint8_t>{choice};
            })) {
            failure = "M kept no choice in sound.dat";
        }
        *stored = recording().size();
        for (const auto& step : {
                 std::function<std::string()>([&] { return session.click(); }),
                 std::function<std::string()>([&] { return waitForScreen(titleScreen(fonts)); }),
                 std::function<std::string()>([&] { return session.press(); }),
                 std::function<std::string()>([&] { return recordGameOver(recorded); }),
                 std::function<std::string()>([&] { return session.release(); }),
             }) {
            if (failure.empty()) {
                failure = step();
            }
        }
        return failure;
    }

    std::string quit() {
        std::string failure = session.tapKey("Escape");
        if (failure.empty() && !session.waitForExit(Soon)) {
            failure = "the game did not quit: " + session.describeEnd();
        }
        return failure;
    }
};

TEST_F(SoundTest, StillScreensAreSilentTheEngineHumsOnlyWhileHeldAndTheCrashEndsTheRun) {
    ASSERT_DONE(session.launch());
    SoundRecording recorded;
    ASSERT_DONE(recordUntil(0.3, &recorded));
    EXPECT_TRUE(recorded.silentFrom(0)) << "the title screen is not silent";
    const size_t runStart = recorded.size();

    // A short click: the blip and a moment's hum, then the silent fall to the floor.
    ASSERT_DONE(clickIntoPlay(60ms));
    ASSERT_DONE(recordGameOver(&recorded));
    const std::vector<SoundRecording::Stretch> run = recorded.stretchesFrom(runStart);
    const std::string heard = recorded.describe(run);
    ASSERT_EQ(run.size(), 2u) << heard;
    EXPECT_LE(run[0].end - run[0].begin, recorded.samplesIn(0.4))
        << "the engine outlived the press; " << heard;
    EXPECT_GE(run[1].end - run[1].begin, recorded.samplesIn(0.3)) << heard;
    EXPECT_NEAR(recorded.peakDbfs(run[1].begin, run[1].end), CrashDbfs, LevelTolerance) << heard;
    EXPECT_LE(run[1].end + recorded.samplesIn(0.3), recorded.size())
        << "the game-over screen is not silent; " << heard;
    EXPECT_LE(recorded.peakDbfs(runStart), -6.0) << heard;

    // M turns sound off and keeps the choice; a whole run then is silent.
    ASSERT_DONE(session.tapKey("m"));
    ASSERT_TRUE(waitUntil(Soon, [&] {
        return session.readFile("sound.dat") == std::vector<uint8_t>{0};
    })) << "M kept no choice in sound.dat";
    const size_t muted = recording().size();
    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForScreen(titleScreen(fonts)));
    ASSERT_DONE(session.press());
    ASSERT_DONE(recordGameOver(&recorded));
    ASSERT_DONE(session.release());
    EXPECT_TRUE(recorded.silentFrom(muted)) << recorded.describe(recorded.stretchesFrom(muted));
    EXPECT_EQ(session.readFile("sound.dat"), std::vector<uint8_t>{0});
    ASSERT_DONE(quit());
    EXPECT_EQ(session.exitStatus(), 0);
}

// A run that passes the best it started with plays the figure then, between
// the start's blip and the crash; a short click leaves silences around it.
TEST_F(SoundTest, PassingTheStartingBestPlaysTheFigureOnce) {
    ASSERT_DONE(session.launch(SessionSetup{true, true, highScoreBytes(12)}));
    SoundRecording recorded;
    ASSERT_DONE(recordUntil(0.2, &recorded));
    const size_t runStart = recorded.size();
    ASSERT_DONE(clickIntoPlay(40ms));
    ASSERT_DONE(recordGameOver(&recorded));
    const std::vector<SoundRecording::Stretch> run = recorded.stretchesFrom(runStart);
    const std::string heard = recorded.describe(run);
    ASSERT_EQ(run.size(), 3u) << heard;
    // The figure: three notes of 90 ms and a ring of 60, at its own level.
    EXPECT_NEAR(static_cast<double>(run[1].end - run[1].begin) / recorded.rate(), 0.33, 0.05)
        << heard;
    EXPECT_NEAR(recorded.peakDbfs(run[1].begin, run[1].end), NewBestDbfs, LevelTolerance) << heard;
    EXPECT_NEAR(recorded.peakDbfs(run[2].begin, run[2].end), CrashDbfs, LevelTolerance) << heard;
    ASSERT_DONE(quit());
}

TEST_F(SoundTest, MuteStartsSilentWithoutTheFileAndMBringsTheEngineBackForAHeldRun) {
    ASSERT_DONE(
        session.launch(SessionSetup{true, true, std::nullopt, std::nullopt, true, {"--mute"}}));
    SoundRecording recorded;
    ASSERT_DONE(session.press());
    ASSERT_DONE(recordGameOver(&recorded));
    ASSERT_DONE(session.release());
    EXPECT_TRUE(recorded.silentFrom(0)) << recorded.describe(recorded.stretchesFrom(0));
    EXPECT_FALSE(session.fileExists("sound.dat")) << "--mute wrote the setting";

    ASSERT_DONE(session.tapKey("m"));
    ASSERT_TRUE(waitUntil(Soon, [&] {
        return session.readFile("sound.dat") == std::vector<uint8_t>{1};
    })) << "M kept no choice in sound.dat";
    const size_t heardFrom = recording().size();
    ASSERT_DONE(session.click());
    ASSERT_DONE(waitForScreen(titleScreen(fonts)));
    // Held from the start to the crash in tick 30: one unbroken sound, the
    // engine's hum running into the burst.
    ASSERT_DONE(session.press());
    ASSERT_DONE(recordGameOver(&recorded));
    ASSERT_DONE(session.release());
    const std::vector<SoundRecording::Stretch> run = recorded.stretchesFrom(heardFrom);
    const std::string heard = recorded.describe(run);
    ASSERT_EQ(run.size(), 1u) << heard;
    EXPECT_GE(run[0].end - run[0].begin, recorded.samplesIn(0.9)) << heard;
    EXPECT_NEAR(recorded.peakDbfs(run[0].begin, run[0].end), CrashDbfs, LevelTolerance) << heard;
    ASSERT_DONE(quit());
    EXPECT_EQ(session.exitStatus(), 0);
}

TEST_F(SoundTest, WithoutASoundDeviceTheGameSaysSoOnceAndPlaysSilently) {
    SessionSetup setup;
    setup.soundDevice = false;
    ASSERT_DONE(reach(StillScreen::GameOver, setup));
    EXPECT_EQ(session.waitForHighScore(Soon), std::optional<uint32_t>(30));
    ASSERT_DONE(quit());
    EXPECT_EQ(session.exitStatus(), 0);
    const std::string output = session.gameOutput();
    const std::string line = "Wyrmbore plays without sound: ";
    EXPECT_EQ(output.rfind(line, 0), 0u) << output;
    EXPECT_GT(output.size(), line.size() + 1) << "no reason given: " << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// What sound.dat holds decides whether the run's start is heard; the game
// never writes the file unless M is released.
struct SettingCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool heard;
};

void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundSettingTest : public SoundTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SoundSettingTest, TheStoredChoiceDecidesWhetherARunIsHeard) {
    SessionSetup setup;
    setup.soundFile = GetParam().bytes;
    ASSERT_DONE(session.launch(setup));
    SoundRecording recorded;
    ASSERT_DONE(recordUntil(0.2, &recorded));
    const size_t runStart = recorded.size();
    ASSERT_DONE(clickIntoPlay(60ms));
    ASSERT_DONE(recordUntil(recorded.seconds() + 0.5, &recorded));
    EXPECT_EQ(!recorded.silentFrom(runStart), GetParam().heard)
        << recorded.describe(recorded.stretchesFrom(runStart));
    ASSERT_DONE(quit());
    EXPECT_EQ(session.readFile("sound.dat"), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, SoundSettingTest,
                         ::testing::Values(SettingCase{"Off", {0}, false},
                                           SettingCase{"On", {1}, true},
                                           SettingCase{"Empty", {}, true},
                                           SettingCase{"AnotherByte", {7}, true},
                                           SettingCase{"OffAndMore", {0, 0}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
