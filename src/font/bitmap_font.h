#pragma once

#include <SDL.h>

#include <cstdint>

// A font image: row 0 holds magenta marker runs between the glyphs, which
// follow one another in character order from '!'.
struct BitmapFont {
    // The loaded image, freed by the font's owner.
    SDL_Surface* surface = nullptr;
    // Marker runs as pairs: first column of run k, first column after it.
    int edges[512] = {};
    // Image height, marker row included: the line height of the text.
    int height = 0;
    // How many marker runs the scan found (pairs set in edges).
    int runCount = 0;
};

uint32_t GetPixel(SDL_Surface* surface, int x, int y);
void ScanGlyphs(BitmapFont* font);
int MeasureText(const BitmapFont* font, const char* text);
void BlitText(SDL_Surface* destination, const BitmapFont* font, int x, int y, const char* text);
void BlitTextCentred(SDL_Surface* destination, int destinationWidth, const BitmapFont* font, int y,
                     const char* text);
