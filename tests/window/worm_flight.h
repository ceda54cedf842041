#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rgb_image.h"

// The rows of the field one tick's trail covers, both included.
struct TrailSegment {
    int top = 0;
    int bottom = 0;

    bool operator==(const TrailSegment& other) const {
        return top == other.top && bottom == other.bottom;
    }
};

// The worm's flight over the straight opening every run starts in (rows
// 20 to 107). The first 171 ticks of a run fly over it whatever the random
// terrain brings later, so a flight given by its thrust is known exactly.
struct Flight {
    // One segment per tick, the crash tick's last.
    std::vector<TrailSegment> trail;
    bool crashed = false;
    bool intoCeiling = false;

    // The score of a crashed flight: the ticks before the crash tick.
    int score() const { return static_cast<int>(trail.size()) - 1; }
};

// Flies tick after tick with thrust(tick) until a crash or maxTicks.
Flight flyStraight(const std::function<bool(int)>& thrust, int maxTicks);

// Thrust for the first thrustTicks ticks, none after: one press and release.
Flight flyAfterPress(int thrustTicks, int maxTicks);

// The trail columns of the field as seen on the screen: for each of the 256
// columns its red run of rows, or nothing; nullopt when some column holds
// red pixels that are not one run.
std::optional<std::vector<std::optional<TrailSegment>>> trailColumns(const RgbImage& field);

// The field as shown after the given tick (0 is a run's first, -1 the
// run's picture before it): the straight opening with the flight's trail.
// The terrain generated during the run fills the field's last `tick`
// columns; those are taken as they are from `generated`.
RgbImage straightField(const Flight& flight, int tick, const RgbImage& generated);

// Whether the field shown after `tick` of this flight matches the picture
// exactly, leaving out the rectangle `ignored` (in field coordinates, where
// a screen writes over the field); when not, the first difference.
std::string compareField(const Flight& flight, int tick, const RgbImage& field,
                         const PixelRect& ignored = PixelRect{});

// How the player held the button during a run, as far as the picture tells:
// thrust for the ticks [0, firstPress) and [secondStart, secondStart +
// secondPress), none otherwise, the picture taken after `tick`.
struct PressExplanation {
    int firstPress = 0;
    int secondStart = 0;
    int secondPress = 0;
    int tick = 0;
    Flight flight;
};

// One press at the start of the run, held for at most maxPress ticks, that
// explains the field exactly (outside `ignored`).
std::optional<PressExplanation> explainPress(const RgbImage& field, int maxPress,
                                             const PixelRect& ignored = PixelRect{});

// A first press of at most maxFirst ticks, then a second one of 1 to
// maxSecond ticks, that explain the field shown after `tick`. The second
// press starts in tick secondStart when that is given (right after the
// first press or later), otherwise in any tick after a gap of at least one
// tick without thrust.
std::optional<PressExplanation> explainTwoPresses(const RgbImage& field, int tick, int maxFirst,
                                                  int maxSecond,
                                                  std::optional<int> secondStart = std::nullopt);

// Whether the trail of ticks 0 to earlierTick, as the earlier picture shows
// it, stands unchanged in the later picture, moved on by the ticks between:
// both pictures show one and the same run.
std::string sameRun(const RgbImage& earlier, int earlierTick, const RgbImage& later, int laterTick);
