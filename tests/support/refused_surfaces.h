#pragma once

// Replaces SDL_CreateRGBSurface in the test program that includes this, from
// exactly one of its files, so that surface requests can be refused: while
// refuseSurfaces is set every request fails, as on a machine out of memory.
#include "real_create_surface.h"

inline bool refuseSurfaces = false;

extern "C" SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                             Uint32 rmask, Uint32 gmask, Uint32 bmask,
                                             Uint32 amask) {
    if (refuseSurfaces) {
        return nullptr;
    }
    return realCreateRGBSurface(flags, width, height, depth, rmask, gmask, bmask, amask);
}
