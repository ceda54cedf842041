#include "game_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST_F(GameTest, TheFirstCrashCreatesTheFileWithItsScore) {
    ASSERT_TRUE(open()) << SDL_GetError();
    Game& g = *game;
    EXPECT_EQ(g.highScore, 0u);
    EXPECT_FALSE(exists(dir.file("highscore.dat")));
    EXPECT_EQ(playRun(false), 30u);
    EXPECT_EQ(g.highScore, 30u);
    EXPECT_EQ(scoreFile(), (Bytes{30, 0, 0, 0}));
}

TEST_F(GameTest, OnlyABeatenHighScoreRewritesTheFile) {
    // The trailing bytes show whether the file was rewritten.
    writeBytes(dir.file("highscore.dat"), {30, 0, 0, 0, 0xaa, 0xbb});
    ASSERT_TRUE(open()) << SDL_GetError();
    Game& g = *game;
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
    ASSERT_TRUE(open()) << SDL_GetError();
    Game& g = *game;
    playRun(true);
    EXPECT_EQ(g.highScore, 0xffffffffu);
    EXPECT_EQ(scoreFile(), (Bytes{0xff, 0xff, 0xff, 0xff}));
}

TEST_F(GameTest, ResetWritesFourZeroBytesEvenWhenTheScoreIsAlreadyZero) {
    ASSERT_TRUE(open()) << SDL_GetError();
    Game& g = *game;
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
    ASSERT_TRUE(open()) << SDL_GetError();
    Game& g = *game;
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
    ASSERT_TRUE(open()) << SDL_GetError();
    Game& g = *game;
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

} // namespace
