#include "bitmap_font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The table holds two edges a run.
const int kMaxRuns = sizeof(BitmapFont::edges) / sizeof(BitmapFont::edges[0]) / 2;

// The image's glyphs start with '!'.
const int kFirstGlyphCode = 33;

bool IsMarker(SDL_Surface* surface, int x, uint32_t marker) {
    return GetPixel(surface, x, 0) == marker;
}

// Characters without a glyph (control codes, codes past the image's last
// glyph) have index -1, so they draw nothing and take no room.
int GlyphIndex(const BitmapFont* font, unsigned char c) {
    if (c < kFirstGlyphCode) {
        return -1;
    }
    const int index = c - kFirstGlyphCode;
    // The glyph needs its left run (index) and its right run (index + 1).
    if (index + 1 >= font->runCount) {
        return -1;
    }
    return index;
}

// A space is as wide as '!', the distance between runs 0 and 1.
int SpaceAdvance(const BitmapFont* font) {
    if (font->runCount < 2) {
        return 0;
    }
    return font->edges[2] - font->edges[1];
}

int GlyphAdvance(const BitmapFont* font, int index) {
    return font->edges[2 * index + 2] - font->edges[2 * index + 1];
}

int Advance(const BitmapFont* font, unsigned char c) {
    if (c == ' ') {
        return SpaceAdvance(font);
    }
    const int index = GlyphIndex(font, c);
    return index < 0 ? 0 : GlyphAdvance(font, index);
}

} // namespace

uint32_t GetPixel(SDL_Surface* surface, int x, int y) {
    if (x < 0) {
        puts("FONT ERROR: x too small in GetPixel. Report this to <bugs@wyrmbore.example.org>");
        return 0;
    }
    if (x >= surface->w) {
        puts("FONT ERROR: x too big in GetPixel. Report this to <bugs@wyrmbore.example.org>");
        return 0;
    }
    // Rows outside the image have nothing to read either.
    if (y < 0 || y >= surface->h) {
        return 0;
    }
    const SDL_PixelFormat* format = surface->format;
    const Uint8* pixel =
        static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * format->BytesPerPixel;
    switch (format->BytesPerPixel) {
    case 1:
        return *pixel;
    case 2: {
        Uint16 value = 0;
        std::memcpy(&value, pixel, sizeof value);
        return value;
    }
    case 3:
        return SDL_MapRGB(surface->format, pixel[format->Rshift / 8], pixel[format->Gshift / 8],
                          pixel[format->Bshift / 8]);
    case 4: {
        Uint32 value = 0;
        std::memcpy(&value, pixel, sizeof value);
        return value;
    }
    default:
        return 0xFFFFFFFF;
    }
}

void ScanGlyphs(BitmapFont* font) {
    SDL_Surface* surface = font->surface;
    if (surface == nullptr) {
        printf("The font has not been loaded!\n");
        exit(1);
    }
    font->runCount = 0;
    font->height = surface->h;
    const bool mustLock = SDL_MUSTLOCK(surface);
    // Without access to the pixels the font keeps no glyphs and no colour key.
    if (mustLock && SDL_LockSurface(surface) < 0) {
        return;
    }
    const uint32_t marker = SDL_MapRGB(surface->format, 255, 0, 255);
    const int width = surface->w;
    int x = 0;
    // An image with more runs than the table holds keeps its first glyphs.
    while (x < width && font->runCount < kMaxRuns) {
        if (IsMarker(surface, x, marker)) {
            font->edges[2 * font->runCount] = x;
            while (x < width - 1 && IsMarker(surface, x, marker)) {
                ++x;
            }
            font->edges[2 * font->runCount + 1] = x;
            ++font->runCount;
        }
        ++x;
    }
    const uint32_t key = GetPixel(surface, 0, font->height - 1);
    if (mustLock) {
        SDL_UnlockSurface(surface);
    }
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY, key);
}

int MeasureText(const BitmapFont* font, const char* text) {
    int width = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        width += Advance(font, static_cast<unsigned char>(*c));
    }
    return width;
}

void BlitText(SDL_Surface* destination, const BitmapFont* font, int x, int y, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char code = static_cast<unsigned char>(*p);
        const int index = code == ' ' ? -1 : GlyphIndex(font, code);
        if (index >= 0) {
            const int* run = font->edges + 2 * index;
            const int a = run[0];
            const int b = run[1];
            const int c = run[2];
            const int d = run[3];
            SDL_Rect source = {};
            source.x = static_cast<Sint16>((a + b) / 2);
            source.y = 1;
            source.w = static_cast<Uint16>((c + d) / 2 - (a + b) / 2);
            source.h = static_cast<Uint16>(font->height - 1);
            // The cut starts in the middle of the left run, so step back by
            // half its width to put the glyph's own first column at the pen.
            SDL_Rect place = {};
            place.x = static_cast<Sint16>(static_cast<int>(x - (b - a) * 0.5));
            place.y = static_cast<Sint16>(y);
            SDL_UpperBlit(font->surface, &source, destination, &place);
        }
        x += Advance(font, code);
    }
}

void BlitTextCentred(SDL_Surface* destination, int destinationWidth, const BitmapFont* font, int y,
                     const char* text) {
    BlitText(destination, font, (destinationWidth - MeasureText(font, text)) / 2, y, text);
}
