#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

// A 32-bit XRGB surface in system memory, the format the game's window has on
// a 24-bit desktop. No video mode is needed for it.
inline SDL_Surface* makeXrgbSurface(int width, int height) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x00FF0000, 0x0000FF00,
                                0x000000FF, 0);
}

// Reads a pixel value in the surface's own format.
inline uint32_t pixelAt(const SDL_Surface* surface, int x, int y) {
    const int bytes = surface->format->BytesPerPixel;
    const uint8_t* p =
        static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * bytes;
    uint32_t value = 0;
    switch (bytes) {
    case 1:
        value = *p;
        break;
    case 2: {
        uint16_t v16 = 0;
        std::memcpy(&v16, p, sizeof v16);
        value = v16;
        break;
    }
    case 3:
        value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                static_cast<uint32_t>(p[2]) << 16;
        break;
    default:
        std::memcpy(&value, p, sizeof value);
        break;
    }
    return value;
}

inline void setPixel32(SDL_Surface* surface, int x, int y, uint32_t value) {
    uint8_t* p = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
    std::memcpy(p, &value, sizeof value);
}

// One whole column of a surface, top to bottom.
inline std::vector<uint32_t> columnPixels(const SDL_Surface* surface, int x) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < surface->h; ++y) {
        pixels.push_back(pixelAt(surface, x, y));
    }
    return pixels;
}
