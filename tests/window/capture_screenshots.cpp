// Takes the README's pictures of the game: capture_screenshots DIRECTORY
// writes title.png, playing.png and gameover.png there.
#include <cstdio>
#include <string>

#include "game_session.h"
#include "layout.h"
#include "rgb_image.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

bool fail(const std::string& what) {
    std::fprintf(stderr, "capture_screenshots: %s\n", what.c_str());
    return false;
}

bool saveTo(const RgbImage& image, const std::string& path) {
    if (image.empty() || !savePng(image, path)) {
        return fail("cannot write " + path);
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// Counts the trail's columns in a picture of the window.
int trailLength(const RgbImage& shot) {
    int count = 0;
    for (int x = layout::Field.x; x < layout::Field.x + layout::Field.w; ++x) {
        for (int y = layout::Field.y; y < layout::Field.y + layout::Field.h; ++y) {
            if (shot.at(x, y) == layout::Trail) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool capture(const std::string& directory) {
    GameSession session;
    std::string failure = session.launch();
    if (!failure.empty()) {
        return fail(failure);
    }
    RgbImage shot;
    if (!session.waitForStill(10s, &shot) || !saveTo(shot, directory + "/title.png")) {
        return false;
    }
    // A short press makes the worm climb a little before it falls.
    failure = session.click(120ms);
    if (!failure.empty()) {
        return fail(failure);
    }
    // Half-way through the run the trail shows the climb and the fall.
    if (!waitUntil(10s,
                   [&] {
                       shot = session.shot();
                       return !shot.empty() && trailLength(shot) >= 25;
                   }) ||
        !saveTo(shot, directory + "/playing.png")) {
        return fail("the run did not get going");
    }
    // The score is written just before the crash is shown: wait for the
    // game-over screen's title line as well.
    const auto titleShown = [&] {
        shot = session.shot();
        for (int y = layout::TitleY; !shot.empty() && y < layout::TitleY + 20; ++y) {
            for (int x = 0; x < layout::WindowWidth; ++x) {
                if (shot.at(x, y) != layout::Black) {
                    return true;
                }
            }
        }
        return false;
    };
    if (!session.waitForHighScore(30s) || !waitUntil(10s, titleShown) ||
        !session.waitForStill(10s, &shot)) {
        return fail("the run did not end");
    }
    return saveTo(shot, directory + "/gameover.png");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: capture_screenshots DIRECTORY\n");
        return 2;
    }
    return capture(argv[1]) ? 0 : 1;
}
