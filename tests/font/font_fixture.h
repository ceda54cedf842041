#pragma once

#include "bitmap_font.h"

#include <SDL.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

// Small font images drawn as text: one string per row, one character per
// pixel, each character standing for a colour.
struct Rgb {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
};

using Picture = std::vector<std::string>;
using Palette = std::map<char, Rgb>;

// 'M' marker magenta, '.' black (the transparent colour of the fixtures),
// '#' and 'o' two glyph colours, 'g' the colour destinations start with.
const Palette& StandardPalette();

struct PixelFormatCase {
    const char* name;
    int bitsPerPixel;
    Uint32 rMask;
    Uint32 gMask;
    Uint32 bMask;
};

// Names the format in test failure messages.
void PrintTo(const PixelFormatCase& format, std::ostream* out);

// Paletted 8 bits, 5-6-5, 24 bits in both byte orders, 32 bits.
const std::vector<PixelFormatCase>& FontFormats();

SDL_Surface* MakeSurface(const PixelFormatCase& format, const Picture& picture,
                         const Palette& palette = StandardPalette());

// A scanned font over a new surface; the caller frees font.surface.
BitmapFont MakeFont(const PixelFormatCase& format, const Picture& picture,
                    const Palette& palette = StandardPalette());

// A destination of the given size filled with the palette's 'g'.
SDL_Surface* MakeDestination(const PixelFormatCase& format, int width, int height);

// Reads a destination back as a picture: a pixel shows as the palette
// character whose colour a blit from `source` would leave there, '?' if none.
Picture ReadPicture(SDL_Surface* destination, const SDL_PixelFormat* source,
                    const Palette& palette = StandardPalette());
