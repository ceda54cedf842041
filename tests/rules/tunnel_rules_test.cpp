#include "tunnel_rules.h"

#include "glibc_random.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr int W = 256;
constexpr int H = 128;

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

class SweepTest : public ::testing::TestWithParam<Sweep> {};

TEST_P(SweepTest, DecidesTheCrashAndWhereTheTrailEnds) {
    const Sweep sweep = GetParam();
    GlibcRandom random(9);
    TunnelRules rules(random, W, H);
    ASSERT_TRUE(rules.isComplete());
    // Tick 1 draws no random number and plants no block.
    rules.counter = 1;
    const int wormCol = 1 + W / 3;
    rules.columns[wormCol] = sweep.column;
    rules.prevRow = sweep.prevRow;
    rules.wormY = sweep.wormY;
    rules.velocity = sweep.velocity;

    EXPECT_EQ(rules.tick(sweep.thrust), sweep.crashes ? 1u : 0u);
    EXPECT_EQ(rules.wormCol, wormCol);
    EXPECT_EQ(rules.counter, sweep.crashes ? 1u : 2u);
    EXPECT_EQ(rules.wormRow, sweep.wormRow);
    EXPECT_EQ(rules.prevRow, sweep.wormRow);
    EXPECT_EQ(rules.wormY, sweep.endY);
    EXPECT_EQ(rules.velocity, sweep.endVelocity);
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
        // Swept rows that end on the row under the bar are inside the block:
        // the trail stays where the worm was, not on that row.
        Sweep{"fallsOntoTheRowUnderTheBar", 64, 65.5f, 0.0f, false, Bar, true, 64, 0x1.065c28p+6f,
              0.09f},
        Sweep{"risesFromTheRowUnderTheBar", 66, 66.0f, 0.0f, true, Bar, true, 65, 0x1.07a3d8p+6f,
              -0.09f},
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
                      // 125.5 + (0.41 + 0.09) is 126 exactly in single precision:
                      // landing on the limit itself holds the worm and stops it too.
                      Sweep{"landsExactlyOnTheLastRow", 125, 125.5f, 0.41f, false, NoFloor, false,
                            H - 2, 126.0f, 0.0f},
                      Sweep{"landsOnTheLastRowOverAFloorRow", 125, 125.5f, 1.0f, false,
                            Column{20, H - 1, H, 0}, true, H - 3, 126.0f, 0.0f},
                      Sweep{"lyingOnTheLastRowWithoutFloor", H - 2, H - 2.0f, 0.0f, false, NoFloor,
                            false, H - 2, 126.0f, 0.0f},
                      Sweep{"lyingOnTheLastRowOverAFloorRow", H - 2, H - 2.0f, 0.0f, false,
                            Column{20, H - 1, H, 0}, false, H - 2, 126.0f, 0.0f},
                      Sweep{"lyingOnTheLastRowMeetsTheFloor", H - 2, H - 2.0f, 0.0f, false,
                            Column{20, H - 2, H, 0}, true, H - 4, 126.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TunnelRules, ALandedWormLiftsOffAtTheFirstTickOfThrust) {
    GlibcRandom random(3);
    TunnelRules rules(random, W, H);
    rules.counter = 1;
    for (int col = 0; col < 2 * W; ++col) {
        rules.columns[col] = NoFloor;
    }
    rules.prevRow = 125;
    rules.wormY = 125.5f;
    rules.velocity = 0.41f;
    ASSERT_EQ(rules.tick(false), 0u);
    ASSERT_EQ(rules.wormY, 126.0f);
    ASSERT_EQ(rules.tick(true), 0u);
    EXPECT_EQ(rules.wormRow, H - 3) << "the first thrust after landing lifts the worm";
    EXPECT_EQ(rules.velocity, -0.09f);
}

TEST(TunnelRules, TheColumnsAheadAreTheOnesTheWormMeets) {
    GlibcRandom random(21);
    TunnelRules rules(random, W, H);
    // Remember what each tick will fly over, as far ahead as the ring holds.
    const uint32_t visible = W - W / 3;
    std::vector<Column> ahead;
    for (uint32_t k = 0; k < visible; ++k) {
        ahead.push_back(rules.columnAhead(k));
    }
    for (uint32_t n = 0; n < visible; ++n) {
        const Column expected = ahead[n];
        rules.prevRow = 60;
        rules.wormY = 60.5f;
        rules.velocity = 0.0f;
        rules.tick(false);
        const Column& met = rules.columns[rules.wormCol];
        ASSERT_EQ(met.top, expected.top) << "tick " << n;
        ASSERT_EQ(met.bottom, expected.bottom) << "tick " << n;
        ASSERT_EQ(met.blockTop, expected.blockTop) << "tick " << n;
        ASSERT_EQ(met.blockBottom, expected.blockBottom) << "tick " << n;
    }
}

} // namespace
