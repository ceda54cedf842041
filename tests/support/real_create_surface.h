#pragma once

#include <SDL.h>

#include <dlfcn.h>

// For test programs that replace SDL_CreateRGBSurface so that surface requests
// can be made to fail: the library's own function, for the requests let through.
using CreateRGBSurfaceFunction = SDL_Surface* (*)(Uint32, int, int, int, Uint32, Uint32, Uint32,
                                                  Uint32);

inline CreateRGBSurfaceFunction realCreateRGBSurfaceFunction() {
    static const auto real =
        reinterpret_cast<CreateRGBSurfaceFunction>(dlsym(RTLD_NEXT, "SDL_CreateRGBSurface"));
    return real;
}

inline SDL_Surface* realCreateRGBSurface(Uint32 flags, int width, int height, int depth,
                                         Uint32 rmask, Uint32 gmask, Uint32 bmask, Uint32 amask) {
    return realCreateRGBSurfaceFunction()(flags, width, height, depth, rmask, gmask, bmask, amask);
}
