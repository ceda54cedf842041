// How many numbers each tick draws, and in which order: rand is replaced in this
// test program by a generator that notes every number it hands out, so that a
// draw moved or added anywhere in a run shows.
#include "tunnel.h"

#include "c_library_random.h"
#include "random_between.h"

#include "safe_flight.h"
#include "surface_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Every number handed out so far, in order.
std::vector<int> draws;
std::mt19937 numbers(2024);

} // namespace

extern "C" int rand() noexcept {
    const int value = static_cast<int>(numbers() & RAND_MAX);
    draws.push_back(value);
    return value;
}

namespace {

constexpr int W = 256;
constexpr int H = 128;
constexpr int BarHeight = H / 8;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// Thrust scripts; the worm is still put on a surviving row before each tick,
// so every script flies the whole run.
bool heldThrust(uint32_t) {
    return true;
}

bool everyOtherTick(uint32_t n) {
    return n % 2 == 0;
}

bool bursts(uint32_t n) {
    static std::mt19937 steering(3);
    static bool thrust = false;
    if (n == 0) {
        steering.seed(3);
        thrust = false;
    }
    if (steering() % 8 == 0) {
        thrust = !thrust;
    }
    return thrust;
}

// The ceiling's target for a drawn number r: the rows 1 ... H - 2.
float ceilingTarget(int r) {
    if (r < 1) {
        return 1.0f;
    }
    return static_cast<float>(r >= H - 1 ? H - 2 : r);
}

TEST(RandomDraws, TheCountingGeneratorStandsInForTheLibrarys) {
    draws.clear();
    CLibraryRandom random;
    const int value = randomBetween(random, 0, 9);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(value, draws[0] % 10);
}

struct Script {
    const char* name;
    bool (*thrust)(uint32_t);
};

void PrintTo(const Script& script, std::ostream* os) {
    *os << script.name;
}

class RandomDrawsTest : public ::testing::TestWithParam<Script> {};

// A block is drawn in every 64th tick while the opening is taller than a block,
// then the ceiling's target in every 32nd; no other tick draws.
TEST_P(RandomDrawsTest, EachTickDrawsTheBlockThenTheCeilingAndNothingElse) {
    std::unique_ptr<SDL_Surface, SurfaceDeleter> screen{makeXrgbSurface(640, 480)};
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    draws.clear();
    CLibraryRandom random;
    Tunnel tunnel(screen.get(), random, W, H);
    ASSERT_TRUE(tunnel.isComplete());
    EXPECT_TRUE(draws.empty()) << "making the tunnel draws nothing";

    int ticks = 0;
    int blocksWithoutDraw = 0;
    runAsLongAsPossible(tunnel, GetParam().thrust, [&](uint32_t n) {
        ++ticks;
        const Column& column = tunnel.rules.columns[tunnel.rules.genCol];
        const bool block = n % 64 == 0 && tunnel.rules.gap > BarHeight;
        const bool ceiling = n % 32 == 0;
        ASSERT_EQ(draws.size(), size_t{block} + size_t{ceiling}) << "tick " << n;
        if (block) {
            EXPECT_EQ(column.blockTop, column.top + draws[0] % (tunnel.rules.gap - BarHeight + 1))
                << "tick " << n << ": the block takes the tick's first number";
        } else if (n % 64 == 0) {
            ++blocksWithoutDraw;
            EXPECT_EQ(column.blockTop, column.top) << "tick " << n;
        }
        if (ceiling) {
            EXPECT_EQ(tunnel.rules.wallTarget,
                      ceilingTarget(draws.back() % (H - tunnel.rules.gap + 1)))
                << "tick " << n << ": the ceiling takes the tick's last number";
        }
        draws.clear();
    });
    EXPECT_GE(ticks, 4000) << "the run should fly through thousands of ticks";
    EXPECT_GT(blocksWithoutDraw, 0) << "the run should reach an opening no taller than a block";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RandomDrawsTest,
                         ::testing::Values(Script{"NoThrust", noThrust},
                                           Script{"HeldThrust", heldThrust},
                                           Script{"EveryOtherTick", everyOtherTick},
                                           Script{"Bursts", bursts}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
