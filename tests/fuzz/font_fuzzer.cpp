// Builds a font image of any size and pixel layout from the input, scans
// it, then measures and draws printable strings with it onto a destination
// of any layout. The layout of the input is described in README.md.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bitmap_font.h"
#include "fuzz_input.h"

namespace {

const int MaxImageWidth = 1024;
const int MaxImageHeight = 40;
const int MaxDestinationWidth = 640;
const int MaxDestinationHeight = 480;
const int MaxStrings = 8;

struct Layout {
    int bytesPerPixel;
    uint32_t masks[4];
};

// The pixel layouts SDL_image and the screens give: paletted, or red,
// green, blue and alpha masks (none: SDL's own choice for the depth). SDL
// accepts any other masks too, but its own blitters fail on some of them.
const Layout Layouts[] = {
    {1, {0, 0, 0, 0}},
    {2, {0, 0, 0, 0}},
    {2, {0xF800, 0x07E0, 0x001F, 0}},
    {2, {0x001F, 0x07E0, 0xF800, 0}},
    {2, {0x7C00, 0x03E0, 0x001F, 0}},
    {2, {0x7C00, 0x03E0, 0x001F, 0x8000}},
    {2, {0x0F00, 0x00F0, 0x000F, 0xF000}},
    {3, {0, 0, 0, 0}},
    {3, {0x0000FF, 0x00FF00, 0xFF0000, 0}},
    {3, {0xFF0000, 0x00FF00, 0x0000FF, 0}},
    {4, {0, 0, 0, 0}},
    {4, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
    {4, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
    {4, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
    {4, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}},
    {4, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}},
};
const int LayoutCount = sizeof Layouts / sizeof Layouts[0];

SDL_Surface* makeImage(FuzzInput& input) {
    const Layout& layout = Layouts[input.byte() % LayoutCount];
    const int bytesPerPixel = layout.bytesPerPixel;
    const uint32_t* masks = layout.masks;
    const int width = static_cast<int>(input.number(2) % (MaxImageWidth + 1));
    const int height = input.byte() % (MaxImageHeight + 1);
    const uint8_t flags = input.byte();
    SDL_Surface* image =
        SDL_CreateRGBSurface(SDL_SWSURFACE | ((flags & 1) != 0 ? SDL_SRCALPHA : 0), width, height,
                             8 * bytesPerPixel, masks[0], masks[1], masks[2], masks[3]);
    if (image == nullptr) {
        return nullptr;
    }
    if (bytesPerPixel == 1) {
        SDL_Color colours[256] = {};
        const int count = input.byte();
        for (int i = 0; i < count; ++i) {
            colours[i].r = input.byte();
            colours[i].g = input.byte();
            colours[i].b = input.byte();
        }
        SDL_SetColors(image, colours, 0, count);
    }
    for (int y = 0; y < height; ++y) {
        input.copy(static_cast<uint8_t*>(image->pixels) + y * image->pitch,
                   static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel));
    }
    // An image run-length encoded already must be locked to be read.
    if ((flags & 2) != 0) {
        SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, input.number(4));
        SDL_Surface* scratch = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0, 0, 0, 0);
        if (scratch != nullptr) {
            // The encoding is made on the first blit.
            SDL_BlitSurface(image, nullptr, scratch, nullptr);
            SDL_FreeSurface(scratch);
        }
    }
    return image;
}

SDL_Surface* makeDestination(FuzzInput& input) {
    const int bytesPerPixel = 1 + input.byte() % 4;
    const int width = static_cast<int>(input.number(2) % (MaxDestinationWidth + 1));
    const int height = static_cast<int>(input.number(2) % (MaxDestinationHeight + 1));
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 8 * bytesPerPixel, 0, 0, 0, 0);
}

// Printable characters only, as the game writes.
std::string printable(FuzzInput& input) {
    std::string text(input.byte() % 64, ' ');
    for (char& c : text) {
        c = static_cast<char>(' ' + input.byte() % 95);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    BitmapFont font;
    font.surface = makeImage(input);
    // A font without an image is the game's fatal start-up case, not one to fuzz.
    if (font.surface == nullptr) {
        return 0;
    }
    ScanGlyphs(&font);
    SDL_Surface* destination = makeDestination(input);
    for (int i = 0; i < MaxStrings && destination != nullptr && !input.empty(); ++i) {
        const int x = static_cast<int16_t>(input.number(2));
        const int y = static_cast<int16_t>(input.number(2));
        const std::string text = printable(input);
        MeasureText(&font, text.c_str());
        BlitText(destination, &font, x, y, text.c_str());
        BlitTextCentred(destination, destination->w, &font, y, text.c_str());
    }
    SDL_FreeSurface(destination);
    SDL_FreeSurface(font.surface);
    return 0;
}
