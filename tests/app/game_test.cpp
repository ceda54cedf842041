#include "game.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A Game on SDL's dummy video driver, working in a fresh folder that holds the font images.
class GameTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        for (const char* font : {"fontblue.png", "fontred.png"}) {
            writeBytes(dir.file(font), readBytes(std::string(WYRMBORE_DATA_DIR) + "/" + font));
            ASSERT_FALSE(readBytes(dir.file(font)).empty()) << font;
        }
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    void TearDown() override {
        game.reset();
        SDL_Quit();
        ASSERT_EQ(chdir(previousDir), 0);
    }

    Game& open() {
        game = std::make_unique<Game>();
        EXPECT_TRUE(game->isOpen());
        return *game;
    }

    // Flies a new run to its end; steered, the worm hovers mid-field for a long run.
    uint32_t playRun(bool steered) {
        game->newRun();
        for (int tick = 0; tick < 10000; ++tick) {
            const bool thrust = steered && game->tunnel->wormY > 64.0f;
            if (game->step(thrust)) {
                return game->tunnel->counter;
            }
        }
        ADD_FAILURE() << "the run never ended";
        return 0;
    }

    std::vector<unsigned char> scoreFile() const { return readBytes(dir.file("highscore.dat")); }

    TempDir dir;
    char previousDir[PATH_MAX] = "";
    std::unique_ptr<Game> game;
};

TEST_F(GameTest, TheFirstCrashCreatesTheFileWithItsScore) {
    Game& g = open();
    EXPECT_EQ(g.highScore, 0u);
    EXPECT_FALSE(exists(dir.file("highscore.dat")));
    EXPECT_EQ(playRun(false), 30u);
    EXPECT_EQ(g.highScore, 30u);
    EXPECT_EQ(scoreFile(), (Bytes{30, 0, 0, 0}));
}

TEST_F(GameTest, OnlyABeatenHighScoreRewritesTheFile) {
    // The trailing bytes show whether the file was rewritten.
    writeBytes(dir.file("highscore.dat"), {30, 0, 0, 0, 0xaa, 0xbb});
    Game& g = open();
    EXPECT_EQ(g.highScore, 30u);

    EXPECT_EQ(playRun(false), 30u);
    EXPECT_EQ(scoreFile(), (Bytes{30, 0, 0, 0, 0xaa, 0xbb})) << "an equal score is no new record";

    const uint32_t score = playRun(true);
    ASSERT_GT(score, 30u);
    EXPECT_EQ(g.highScore, score);
    EXPECT_EQ(scoreFile(),
              (Bytes{Bytes::value_type(score & 0xff), Bytes::value_type(score >> 8), 0, 0}));
}

TEST_F(GameTest, AStoredScoreBeyondAnyRunIsNeverBeaten) {
    writeBytes(dir.file("highscore.dat"), {0xff, 0xff, 0xff, 0xff});
    Game& g = open();
    playRun(true);
    EXPECT_EQ(g.highScore, 0xffffffffu);
    EXPECT_EQ(scoreFile(), (Bytes{0xff, 0xff, 0xff, 0xff}));
}

TEST_F(GameTest, ResetWritesFourZeroBytesEvenWhenTheScoreIsAlreadyZero) {
    Game& g = open();
    g.resetHighScore();
    EXPECT_EQ(scoreFile(), (Bytes{0, 0, 0, 0}));

    writeBytes(dir.file("highscore.dat"), {0, 0, 0, 0, 1});
    g.resetHighScore();
    EXPECT_EQ(scoreFile(), (Bytes{0, 0, 0, 0}));

    EXPECT_EQ(playRun(false), 30u);
    g.resetHighScore();
    EXPECT_EQ(g.highScore, 0u);
    EXPECT_EQ(scoreFile(), (Bytes{0, 0, 0, 0}));
}

TEST_F(GameTest, TheFrameIsAOnePixelBorderAroundAnEmptyField) {
    Game& g = open();
    g.drawFrame();
    SDL_Surface* s = g.screen;
    ASSERT_EQ(SDL_LockSurface(s), 0);
    int wrong = 0;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            const bool border = (x == 191 || x == 448) && y >= 175 && y <= 304;
            const bool borderRow = (y == 175 || y == 304) && x >= 191 && x <= 448;
            const uint32_t expected = border || borderRow ? g.frameColour : g.backColour;
            wrong += GetPixel(s, x, y) != expected;
        }
    }
    SDL_UnlockSurface(s);
    EXPECT_EQ(wrong, 0);
    EXPECT_NE(g.frameColour, g.backColour);
}

TEST_F(GameTest, ANewRunReplacesTheTunnelAndDroppingItLeavesNone) {
    Game& g = open();
    EXPECT_FALSE(g.hasRun());
    g.newRun();
    ASSERT_TRUE(g.hasRun());
    for (int i = 0; i < 5; ++i) {
        g.step(false);
    }
    EXPECT_EQ(g.tunnel->counter, 5u);
    g.newRun();
    EXPECT_EQ(g.tunnel->counter, 0u);
    g.dropTunnel();
    EXPECT_FALSE(g.hasRun());
}

TEST_F(GameTest, WithoutATunnelStepsAndScreensLeaveTheScoreAlone) {
    Game& g = open();
    EXPECT_FALSE(g.step(true));
    g.drawField(true);
    g.showPause();
    g.showGameOver();
    EXPECT_EQ(g.highScore, 0u);
    EXPECT_FALSE(exists(dir.file("highscore.dat")));
}

} // namespace
