// The committed icon pictures are what tools/make_icons.sh renders from the
// SVG, pixel for pixel, each of the size its name gives.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "../app/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path Committed = fs::path(WYRMBORE_DATA_DIR) / "icons";

std::set<std::string> picturesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

struct Rgba {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    Uint8 a = 0;
    bool operator!=(const Rgba& other) const {
        return r != other.r || g != other.g || b != other.b || a != other.a;
    }
};

// The colour and alpha of a pixel of a picture with 4 bytes a pixel.
Rgba colourAt(SDL_Surface* picture, int x, int y) {
    Uint32 pixel = 0;
    std::memcpy(&pixel, static_cast<Uint8*>(picture->pixels) + y * picture->pitch + x * 4, 4);
    Rgba colour;
    SDL_GetRGBA(pixel, picture->format, &colour.r, &colour.g, &colour.b, &colour.a);
    return colour;
}

// Empty when both pictures hold the same colours everywhere, else the first difference.
std::string differences(SDL_Surface* made, SDL_Surface* kept) {
    if (made->w != kept->w || made->h != kept->h) {
        return "the sizes differ";
    }
    for (int y = 0; y < made->h; ++y) {
        for (int x = 0; x < made->w; ++x) {
            if (colourAt(made, x, y) != colourAt(kept, x, y)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
            }
        }
    }
    return "";
}

} // namespace

TEST(IconPictures, AreRenderedAfreshFromTheSvg) {
    TempDir made;
    ASSERT_FALSE(made.path.empty());
    const std::string command = std::string(MAKE_ICONS) + " '" + made.path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::set<std::string> names = picturesIn(Committed);
    EXPECT_EQ(picturesIn(made.path), names);
    EXPECT_EQ(names.size(), 5u);
    for (const std::string& name : names) {
        SDL_Surface* kept = IMG_Load((Committed / name).c_str());
        SDL_Surface* fresh = IMG_Load(made.file(name).c_str());
        ASSERT_NE(kept, nullptr) << name << ": " << IMG_GetError();
        ASSERT_NE(fresh, nullptr) << name << ": " << IMG_GetError();
        // With alpha, so that the corners around the tunnel stay clear.
        ASSERT_EQ(kept->format->BytesPerPixel, 4) << name;
        ASSERT_EQ(fresh->format->BytesPerPixel, 4) << name;
        const int side = std::stoi(name);
        EXPECT_EQ(kept->w, side) << name;
        EXPECT_EQ(kept->h, side) << name;
        EXPECT_EQ(differences(fresh, kept), "") << name;
        SDL_FreeSurface(kept);
        SDL_FreeSurface(fresh);
    }
}
