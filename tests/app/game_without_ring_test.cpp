// A run whose tunnel cannot get its picture: SDL_CreateRGBSurface is replaced
// in this test program so that the ring's surface can be refused.
#include "game_fixture.h"

#include <dlfcn.h>

namespace {

bool refuseSurfaces = false;

using CreateSurface = SDL_Surface* (*)(Uint32, int, int, int, Uint32, Uint32, Uint32, Uint32);

CreateSurface realCreateSurface() {
    static const auto real =
        reinterpret_cast<CreateSurface>(dlsym(RTLD_NEXT, "SDL_CreateRGBSurface"));
    return real;
}

} // namespace

extern "C" SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                             Uint32 rmask, Uint32 gmask, Uint32 bmask,
                                             Uint32 amask) {
    if (refuseSurfaces) {
        return nullptr;
    }
    return realCreateSurface()(flags, width, height, depth, rmask, gmask, bmask, amask);
}

namespace {

using GameWithoutRingTest = GameTest;

TEST_F(GameWithoutRingTest, ARunWithoutItsPictureDoesNotStartAndNothingBreaks) {
    ASSERT_TRUE(open()) << SDL_GetError();
    Game& g = *game;
    g.newRun();
    ASSERT_TRUE(g.hasRun());

    refuseSurfaces = true;
    g.newRun();
    refuseSurfaces = false;
    EXPECT_FALSE(g.hasRun()) << "the old run is gone and no half-made one replaced it";
    EXPECT_FALSE(g.step(true));
    g.drawField(false);
    g.drawField(true);
    g.showPause();
    g.showGameOver();
    EXPECT_EQ(g.highScore, 0u);
    EXPECT_FALSE(exists(dir.file("highscore.dat")));

    g.newRun();
    ASSERT_TRUE(g.hasRun());
    EXPECT_EQ(playRun(false), 30u);
}

} // namespace
