// Font images come from files a player can replace: whatever image loads,
// scanning it and writing any text with it must stay inside the image and the
// edge table. Run under the sanitizers, this is where a stray read shows.
#include "bitmap_font.h"
#include "font_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

Picture RandomPicture(std::mt19937& random) {
    // Now and then an image wider than the edge table has runs for.
    const int width = random() % 8 == 0 ? 1100 + int(random() % 300) : 1 + int(random() % 60);
    const int height = 1 + int(random() % 6);
    const char colours[] = {'M', '.', '#', 'o'};
    Picture picture(height, std::string(width, '.'));
    // Dense or sparse marker rows, and glyph rows of any mix.
    const unsigned markerChance = 1 + random() % 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture[y][x] = y == 0
                                ? (random() % markerChance == 0 ? 'M' : colours[1 + random() % 3])
                                : colours[random() % 4];
        }
    }
    return picture;
}

std::string RandomText(std::mt19937& random) {
    std::string text(random() % 40, ' ');
    for (char& c : text) {
        c = static_cast<char>(1 + random() % 255);
    }
    return text;
}

TEST(AnyFontImage, ScansAndDrawsWithinItsBounds) {
    std::mt19937 random(20261222);
    for (const PixelFormatCase& format : FontFormats()) {
        SCOPED_TRACE(format.name);
        SDL_Surface* destination = MakeDestination(FontFormats().back(), 96, 24);
        for (int round = 0; round < 150; ++round) {
            const Picture picture = RandomPicture(random);
            BitmapFont font = MakeFont(format, picture);
            const int width = static_cast<int>(picture[0].size());
            ASSERT_GE(font.runCount, 0);
            ASSERT_LE(font.runCount, 256);
            for (int k = 0; k < font.runCount; ++k) {
                const int first = font.edges[2 * k];
                const int after = font.edges[2 * k + 1];
                ASSERT_LE(0, first);
                ASSERT_LE(first, after);
                ASSERT_LT(after, width);
                if (k > 0) {
                    ASSERT_LT(font.edges[2 * k - 1], first);
                }
            }
            for (int line = 0; line < 4; ++line) {
                const std::string text = RandomText(random);
                EXPECT_GE(MeasureText(&font, text.c_str()), 0);
                BlitText(destination, &font, int(random() % 120) - 20, int(random() % 30) - 5,
                         text.c_str());
                BlitTextCentred(destination, destination->w, &font, 3, text.c_str());
            }
            SDL_FreeSurface(font.surface);
        }
        SDL_FreeSurface(destination);
    }
}

} // namespace
