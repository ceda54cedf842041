#include "tunnel.h"

#include "safe_flight.h"
#include "surface_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr int W = 256;
constexpr int H = 128;
constexpr int Ring = 2 * W;
// The worm is tested against the column generated this many ticks earlier.
constexpr uint32_t ColumnsAhead = W - W / 3;
// From this tick on the opening is no taller than a block.
constexpr uint32_t LastBlockTick = 128 * 35;
constexpr uint32_t LastTick = LastBlockTick + ColumnsAhead;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// What a ring column must show for its record, without any trail.
std::vector<uint32_t> terrainPixels(const Tunnel& tunnel, int col) {
    const Column& c = tunnel.columns[col];
    std::vector<uint32_t> pixels;
    for (int y = 0; y < tunnel.height; ++y) {
        const bool open = y >= c.top && y < c.bottom && !(y >= c.blockTop && y < c.blockBottom);
        pixels.push_back(open ? tunnel.tunnelColour : tunnel.wallColour);
    }
    return pixels;
}

class TunnelTest : public ::testing::Test {
protected:
    SurfacePtr screen{makeXrgbSurface(640, 480)};

    void SetUp() override { ASSERT_NE(screen, nullptr) << SDL_GetError(); }

    std::unique_ptr<Tunnel> makeTunnel(unsigned seed) {
        std::srand(seed);
        auto tunnel = std::make_unique<Tunnel>(screen.get(), W, H);
        EXPECT_TRUE(tunnel->isComplete());
        return tunnel;
    }
};

TEST_F(TunnelTest, StartsAsAStraightTunnelWithTheWormInTheMiddle) {
    auto tunnel = makeTunnel(1);
    EXPECT_EQ(tunnel->gap, 88);
    EXPECT_EQ(tunnel->wormRow, 64);
    EXPECT_EQ(tunnel->wormY, 64.0f);
    EXPECT_EQ(tunnel->wormCol, 85);
    EXPECT_EQ(tunnel->wallTop, 20.0f);
    EXPECT_EQ(tunnel->surface->w, Ring);
    EXPECT_EQ(tunnel->surface->h, H);
    EXPECT_EQ(tunnel->surface->format->BitsPerPixel, 32);
    EXPECT_EQ(tunnel->wallColour, SDL_MapRGB(screen->format, 64, 255, 0));
    EXPECT_EQ(tunnel->tunnelColour, SDL_MapRGB(screen->format, 16, 16, 16));
    EXPECT_EQ(tunnel->wormColour, SDL_MapRGB(screen->format, 255, 0, 0));
    for (int col = 0; col < Ring; ++col) {
        const Column& c = tunnel->columns[col];
        ASSERT_EQ(c.top, 20) << col;
        ASSERT_EQ(c.bottom, 108) << col;
        ASSERT_EQ(c.blockTop, H) << col;
        ASSERT_EQ(c.blockBottom, 0) << col;
    }
    for (int col = 0; col < W; ++col) {
        ASSERT_EQ(columnPixels(tunnel->surface, col), terrainPixels(*tunnel, col)) << col;
    }
}

TEST_F(TunnelTest, FirstTickNarrowsTheOpeningPlantsABlockAndAimsTheCeiling) {
    const unsigned seed = 77;
    std::srand(seed);
    const int expectedBar = 20 + std::rand() % (86 - 16 + 1);
    const int r = std::rand() % (H - 86 + 1);
    const int nextRand = std::rand();
    const float expectedTarget = static_cast<float>(r < 1 ? 1 : r);

    auto tunnel = makeTunnel(seed);
    EXPECT_EQ(tunnel->tick(false), 0u);
    EXPECT_EQ(std::rand(), nextRand) << "the tick drew other than two numbers";

    EXPECT_EQ(tunnel->gap, 86);
    const Column& c = tunnel->columns[W];
    EXPECT_EQ(c.top, 20);
    EXPECT_EQ(c.bottom, 106);
    EXPECT_EQ(c.blockTop, expectedBar);
    EXPECT_EQ(c.blockBottom, expectedBar + 16);
    EXPECT_EQ(columnPixels(tunnel->surface, W), terrainPixels(*tunnel, W));
    EXPECT_EQ(tunnel->wallTarget, expectedTarget);
    EXPECT_EQ(tunnel->wallSlope, (expectedTarget - 20.0f) * 0.03125f);
}

struct SteadyRun {
    bool thrust;
    int crashRow;
};

void PrintTo(const SteadyRun& run, std::ostream* os) {
    *os << (run.thrust ? "thrust held" : "no input");
}

class SteadyRunTest : public TunnelTest, public ::testing::WithParamInterface<SteadyRun> {};

TEST_P(SteadyRunTest, CrashesInTick30WithTheTrailPinnedAtTheWall) {
    const SteadyRun run = GetParam();
    auto tunnel = makeTunnel(5);
    for (uint32_t n = 0; n < 30; ++n) {
        ASSERT_EQ(tunnel->tick(run.thrust), 0u) << "tick " << n;
    }
    const int rowBefore = tunnel->prevRow;
    EXPECT_EQ(tunnel->tick(run.thrust), 30u);
    EXPECT_EQ(tunnel->counter, 30u);
    EXPECT_EQ(tunnel->wormRow, run.crashRow);

    // Column 115 was painted once, straight, before this tick's trail.
    const int col = 30 + W / 3;
    ASSERT_EQ(tunnel->wormCol, col);
    std::vector<uint32_t> expected = terrainPixels(*tunnel, col);
    const int first = std::min(rowBefore, run.crashRow);
    const int last = std::max(rowBefore, run.crashRow) + 1;
    for (int y = first; y <= last; ++y) {
        expected[y] = tunnel->wormColour;
    }
    EXPECT_EQ(columnPixels(tunnel->surface, col), expected);
}

INSTANTIATE_TEST_SUITE_P(NoInputAndThrustHeld, SteadyRunTest,
                         ::testing::Values(SteadyRun{false, 106}, SteadyRun{true, 20}));

TEST_F(TunnelTest, NoRunEndsBeforeTick30) {
    std::mt19937 steering(3);
    for (int run = 0; run < 300; ++run) {
        auto tunnel = makeTunnel(static_cast<unsigned>(run));
        // Runs of held and released input of random lengths.
        bool thrust = false;
        uint32_t score = 0;
        while (score == 0) {
            if (steering() % 8 == 0) {
                thrust = !thrust;
            }
            score = tunnel->tick(thrust);
        }
        ASSERT_GE(score, 30u) << "run " << run;
    }
}

// One tick of the worm against a hand-made column under it.
struct Sweep {
    const char* what;
    int prevRow;
    float wormY;
    float velocity;
    bool thrust;
    Column column;
    bool crashes;
    int wormRow;
    // The worm's position and speed after the tick, to the last bit of the single
    // precision the game computes in; any step taken in double precision misses them.
    float endY;
    float endVelocity;
};

void PrintTo(const Sweep& sweep, std::ostream* os) {
    *os << sweep.what;
}

class SweepTest : public TunnelTest, public ::testing::WithParamInterface<Sweep> {
protected:
    void check(const Sweep& sweep) {
        auto tunnel = makeTunnel(9);
        // Tick 1 draws no random number and plants no block.
        tunnel->counter = 1;
        tunnel->columns[nextWormCol(*tunnel)] = sweep.column;
        tunnel->prevRow = sweep.prevRow;
        tunnel->wormY = sweep.wormY;
        tunnel->velocity = sweep.velocity;

        EXPECT_EQ(tunnel->tick(sweep.thrust), sweep.crashes ? 1u : 0u);
        EXPECT_EQ(tunnel->wormRow, sweep.wormRow);
        EXPECT_EQ(tunnel->prevRow, sweep.wormRow);
        EXPECT_EQ(tunnel->wormY, sweep.endY);
        EXPECT_EQ(tunnel->velocity, sweep.endVelocity);
    }
};

TEST_P(SweepTest, DecidesTheCrashAndWhereTheTrailEnds) {
    check(GetParam());
}

// A block on rows 50 ... 65; row 66 under it counts as block too.
constexpr Column Bar{20, 108, 50, 66};

INSTANTIATE_TEST_SUITE_P(
    Blocks, SweepTest,
    ::testing::Values(
        Sweep{"endsJustAboveTheBar", 40, 48.5f, 0.0f, false, Bar, false, 48, 0x1.84b852p+5f, 0.09f},
        Sweep{"touchesTheBarsTop", 40, 49.5f, 0.0f, false, Bar, true, 50, 0x1.8cb852p+5f, 0.09f},
        Sweep{"fallsInsideTheBar", 55, 57.5f, 0.0f, false, Bar, true, 55, 0x1.ccb852p+5f, 0.09f},
        Sweep{"risesInsideTheBar", 60, 58.5f, 0.0f, true, Bar, true, 58, 0x1.d347aep+5f, -0.09f},
        Sweep{"touchesTheBarsBottomRow", 70, 65.5f, 0.0f, true, Bar, true, 66, 0x1.05a3d8p+6f,
              -0.09f},
        Sweep{"touchesTheRowUnderTheBar", 70, 66.5f, 0.0f, true, Bar, true, 66, 0x1.09a3d8p+6f,
              -0.09f},
        Sweep{"staysClearBelowTheBar", 70, 67.5f, 0.0f, true, Bar, false, 67, 0x1.0da3d8p+6f,
              -0.09f}),
    [](const auto& info) { return std::string(info.param.what); });

constexpr Column NoFloor{20, H, H, 0};
constexpr Column Open{20, 108, H, 0};

// Where single and double precision part: a speed one bit off in double, and
// sums that land exactly on a row in single but just below it in double; the
// hovering worm's speed is one bit below the acceleration.
INSTANTIATE_TEST_SUITE_P(SinglePrecision, SweepTest,
                         ::testing::Values(Sweep{"slowsItsRise", 40, 40.5f, -1.08f, false, Open,
                                                 false, 39, 0x1.3c147ap+5f, -0x1.fae148p-1f},
                                           Sweep{"risesOntoARow", 40, 40.5f, -2.41f, true, Open,
                                                 false, 38, 38.0f, -2.5f},
                                           Sweep{"hoversOnARowUnderThrust", 40, 40.0f,
                                                 0x1.70a3d6p-4f, true, Open, false, 40, 40.0f,
                                                 -0x1p-27f}),
                         [](const auto& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(
    FieldLimits, SweepTest,
    ::testing::Values(Sweep{"heldAtRowZeroHitsTheCeiling", 0, 0.05f, -1.0f, true,
                            Column{1, 108, H, 0}, true, 1, 0.0f, 0.0f},
                      Sweep{"landsOnTheLastRowWithoutFloor", 125, 125.5f, 1.0f, false, NoFloor,
                            false, H - 2, 126.0f, 0.0f},
                      Sweep{"landsOnTheLastRowOverAFloorRow", 125, 125.5f, 1.0f, false,
                            Column{20, H - 1, H, 0}, true, H - 3, 126.0f, 0.0f},
                      Sweep{"lyingOnTheLastRowWithoutFloor", H - 2, H - 2.0f, 0.0f, false, NoFloor,
                            false, H - 2, 126.0f, 0.0f},
                      Sweep{"lyingOnTheLastRowOverAFloorRow", H - 2, H - 2.0f, 0.0f, false,
                            Column{20, H - 1, H, 0}, false, H - 2, 126.0f, 0.0f},
                      Sweep{"lyingOnTheLastRowMeetsTheFloor", H - 2, H - 2.0f, 0.0f, false,
                            Column{20, H - 2, H, 0}, true, H - 4, 126.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.what); });

// The trail covers the worm's two rows from where it was to where it is.
struct Trail {
    const char* what;
    int prevRow;
    float wormY;
    bool thrust;
    int firstRow;
    int lastRow;
};

void PrintTo(const Trail& trail, std::ostream* os) {
    *os << trail.what;
}

class TrailTest : public TunnelTest, public ::testing::WithParamInterface<Trail> {};

TEST_P(TrailTest, PaintsTheSweptRowsIntoTheWormsColumnOnly) {
    const Trail trail = GetParam();
    auto tunnel = makeTunnel(4);
    tunnel->counter = 1;
    tunnel->prevRow = trail.prevRow;
    tunnel->wormY = trail.wormY;
    tunnel->velocity = 0.0f;
    ASSERT_EQ(tunnel->tick(trail.thrust), 0u);

    const int col = tunnel->wormCol;
    std::vector<uint32_t> expected = terrainPixels(*tunnel, col);
    for (int y = trail.firstRow; y <= trail.lastRow; ++y) {
        expected[y] = tunnel->wormColour;
    }
    EXPECT_EQ(columnPixels(tunnel->surface, col), expected);
    for (int neighbour : {col - 1, col + 1}) {
        EXPECT_EQ(columnPixels(tunnel->surface, neighbour), terrainPixels(*tunnel, neighbour));
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, TrailTest,
                         ::testing::Values(Trail{"rising", 60, 55.5f, true, 55, 61},
                                           Trail{"falling", 60, 65.5f, false, 60, 66},
                                           Trail{"level", 60, 60.5f, false, 60, 61}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TunnelTest, ClipsABlockAtTheFieldsBottomAndClosesTheOpening) {
    auto tunnel = makeTunnel(6);
    // Tick 64 plants a block without narrowing; the bar would reach row 135.
    tunnel->counter = 64;
    tunnel->wallTop = 120.0f;
    tunnel->wallSlope = 0.0f;
    tunnel->gap = 4;
    tunnel->tick(false);

    const Column& c = tunnel->columns[tunnel->genCol];
    EXPECT_EQ(c.top, 120);
    EXPECT_EQ(c.bottom, 124);
    EXPECT_EQ(c.blockTop, 120);
    EXPECT_EQ(c.blockBottom, H);
    EXPECT_EQ(columnPixels(tunnel->surface, tunnel->genCol),
              std::vector<uint32_t>(H, tunnel->wallColour));
}

TEST_F(TunnelTest, GeneratedColumnsShowTheirRecordsAndTheCeilingLandsOnItsTargets) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        auto tunnel = makeTunnel(seed);
        float target = tunnel->wallTarget;
        runAsLongAsPossible(*tunnel, noThrust, [&](uint32_t n) {
            const int col = tunnel->genCol;
            const Column& c = tunnel->columns[col];
            ASSERT_GE(c.top, 1) << "tick " << n;
            ASSERT_LE(c.bottom, H) << "tick " << n;
            ASSERT_EQ(columnPixels(tunnel->surface, col), terrainPixels(*tunnel, col))
                << "tick " << n;
            if (n % 32 == 0) {
                ASSERT_EQ(tunnel->wallTop, target) << "tick " << n;
                ASSERT_EQ(c.top, static_cast<int>(target)) << "tick " << n;
                target = tunnel->wallTarget;
                ASSERT_GE(target, 1.0f);
                ASSERT_LE(target, static_cast<float>(H - 2));
            }
        });
    }
}

TEST_F(TunnelTest, NoRunOutlivesTheLastBlockBeforeTheOpeningCloses) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        auto tunnel = makeTunnel(seed);
        const uint32_t score = runAsLongAsPossible(*tunnel, noThrust, [&](uint32_t n) {
            if (n == LastBlockTick) {
                const Column& c = tunnel->columns[tunnel->genCol];
                ASSERT_EQ(c.blockTop, c.top);
                ASSERT_GE(c.blockBottom, c.bottom);
            }
        });
        // A worm that survives as long as any can dies on the closing block.
        ASSERT_EQ(score, LastTick) << "seed " << seed;
        EXPECT_EQ(tunnel->wormCol, static_cast<int>((LastBlockTick + W) % Ring));
    }
}

TEST_F(TunnelTest, ReplayingTheSameInputGivesTheSameRunAndPicture) {
    const unsigned seed = 2024;
    auto first = makeTunnel(seed);
    // A crude pilot that aims for the middle of the column ahead of it.
    std::vector<bool> inputs;
    uint32_t score = 0;
    while (score == 0) {
        const Column& c = first->columns[nextWormCol(*first)];
        const float middle = static_cast<float>(c.top + c.bottom) / 2.0f;
        const bool thrust = first->wormY + 8.0f * first->velocity > middle;
        inputs.push_back(thrust);
        score = first->tick(thrust);
    }
    ASSERT_GT(score, 200u) << "the pilot should get past the straight start";

    auto second = makeTunnel(seed);
    uint32_t replayed = 0;
    for (bool thrust : inputs) {
        replayed = second->tick(thrust);
    }
    EXPECT_EQ(replayed, score);
    EXPECT_EQ(second->wormY, first->wormY);
    EXPECT_EQ(second->velocity, first->velocity);
    EXPECT_EQ(second->wormRow, first->wormRow);
    EXPECT_EQ(second->wallTop, first->wallTop);
    EXPECT_EQ(second->wallTarget, first->wallTarget);
    EXPECT_EQ(second->gap, first->gap);
    for (int col = 0; col < Ring; ++col) {
        const Column& a = first->columns[col];
        const Column& b = second->columns[col];
        ASSERT_EQ(b.top, a.top) << col;
        ASSERT_EQ(b.bottom, a.bottom) << col;
        ASSERT_EQ(b.blockTop, a.blockTop) << col;
        ASSERT_EQ(b.blockBottom, a.blockBottom) << col;
        ASSERT_EQ(columnPixels(second->surface, col), columnPixels(first->surface, col)) << col;
    }
}

struct Blit {
    int viewCol;
    Sint16 x;
    Sint16 y;
};

void PrintTo(const Blit& blit, std::ostream* os) {
    *os << "view " << blit.viewCol << " at " << blit.x << "," << blit.y;
}

class BlitTest : public TunnelTest, public ::testing::WithParamInterface<Blit> {};

TEST_P(BlitTest, CopiesTheViewAndLeavesTheCallersRectangle) {
    const Blit blit = GetParam();
    auto tunnel = makeTunnel(8);
    // Every ring pixel names its own place.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < Ring; ++x) {
            setPixel32(tunnel->surface, x, y, static_cast<uint32_t>(x << 8 | y));
        }
    }
    const uint32_t untouched = 0x00FFFFFF;
    SDL_FillRect(screen.get(), nullptr, untouched);
    tunnel->viewCol = blit.viewCol;

    const SDL_Rect rect{blit.x, blit.y, W, H};
    tunnel->blitTo(screen.get(), rect);
    EXPECT_EQ(rect.x, blit.x);
    EXPECT_EQ(rect.y, blit.y);
    EXPECT_EQ(rect.w, W);
    EXPECT_EQ(rect.h, H);

    for (int y = 0; y < screen->h; ++y) {
        for (int x = 0; x < screen->w; ++x) {
            const int fieldX = x - blit.x;
            const int fieldY = y - blit.y;
            uint32_t expected = untouched;
            if (fieldX >= 0 && fieldX < W && fieldY >= 0 && fieldY < H) {
                expected = static_cast<uint32_t>((blit.viewCol + fieldX) % Ring << 8 | fieldY);
            }
            ASSERT_EQ(pixelAt(screen.get(), x, y), expected) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, BlitTest,
                         ::testing::Values(Blit{0, 192, 176}, Blit{1, 192, 176}, Blit{W, 192, 176},
                                           Blit{W + 1, 192, 176}, Blit{Ring - 1, 192, 176},
                                           Blit{W + 100, -50, 10}, Blit{100, 500, 400}));

TEST_F(TunnelTest, SharesTheScreensPaletteOnAPalettedScreen) {
    // An 8-bit screen with a 3-3-2 palette, as classic SDL gives on an 8-bit desktop.
    SurfacePtr paletted{SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 8, 0, 0, 0, 0)};
    ASSERT_NE(paletted, nullptr);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = SDL_Color{static_cast<Uint8>((i >> 5) * 255 / 7),
                               static_cast<Uint8>((i >> 2 & 7) * 255 / 7),
                               static_cast<Uint8>((i & 3) * 255 / 3), 0};
    }
    SDL_SetColors(paletted.get(), colours, 0, 256);

    std::srand(1);
    Tunnel tunnel(paletted.get(), W, H);
    ASSERT_TRUE(tunnel.isComplete());
    ASSERT_NE(tunnel.wallColour, tunnel.tunnelColour);
    const SDL_Rect rect{192, 176, W, H};
    tunnel.blitTo(paletted.get(), rect);
    EXPECT_EQ(pixelAt(paletted.get(), 192, 176), tunnel.wallColour);
    EXPECT_EQ(pixelAt(paletted.get(), 192, 176 + 64), tunnel.tunnelColour);
}

TEST(RandomBetween, ReturnsLoWithoutDrawingWhenTheRangeIsEmptyOrOneValue) {
    struct Range {
        int lo;
        int hi;
    };
    for (const Range range : {Range{5, 5}, Range{7, 3}, Range{-2, -9}}) {
        std::srand(11);
        const int a = std::rand();
        const int b = std::rand();
        std::srand(11);
        EXPECT_EQ(randomBetween(range.lo, range.hi), range.lo);
        EXPECT_EQ(std::rand(), a);
        EXPECT_EQ(std::rand(), b);
    }
}

TEST(RandomBetween, DrawsOneNumberIntoTheClosedRange) {
    std::srand(12);
    std::vector<int> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back(-2 + std::rand() % 6);
    }
    std::srand(12);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(randomBetween(-2, 3), expected[i]) << "draw " << i;
    }
}

} // namespace
