#include "tunnel.h"

#include <new>

namespace {

SDL_Rect makeRect(int x, int y, int w, int h) {
    return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                    static_cast<Uint16>(h)};
}

// Paints a rectangle and returns the part of it the surface kept after clipping.
SDL_Rect fill(SDL_Surface* surface, int x, int y, int w, int h, uint32_t colour) {
    SDL_Rect rect = makeRect(x, y, w, h);
    SDL_FillRect(surface, &rect, colour);
    return rect;
}

} // namespace

Tunnel::Tunnel(SDL_Surface* screen, int width, int height) : width(width), height(height) {
    genCol = width - 1;
    wormCol = width / 3;
    wormRow = height / 2;
    prevRow = height / 2;
    wormY = static_cast<float>(height / 2);
    gap = height - 40;
    wallTop = static_cast<float>((height - gap) / 2);
    wallTarget = wallTop;
    const int top = static_cast<int>(wallTop);

    columns = new (std::nothrow) Column[2 * width];
    if (columns == nullptr) {
        return;
    }
    for (int i = 0; i < 2 * width; ++i) {
        columns[i] = Column{top, top + gap, height, 0};
    }

    const SDL_PixelFormat* format = screen->format;
    wormColour = SDL_MapRGB(format, 255, 0, 0);
    tunnelColour = SDL_MapRGB(format, 16, 16, 16);
    wallColour = SDL_MapRGB(format, 64, 255, 0);

    // Video memory first, as the screen may be there too; system memory otherwise.
    surface = SDL_CreateRGBSurface(SDL_HWSURFACE, 2 * width, height, format->BitsPerPixel,
                                   format->Rmask, format->Gmask, format->Bmask, format->Amask);
    if (surface == nullptr) {
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 2 * width, height, format->BitsPerPixel,
                                       format->Rmask, format->Gmask, format->Bmask, format->Amask);
    }
    if (surface == nullptr) {
        return;
    }
    // A paletted ring starts with a black palette; the colours above are indices
    // into the screen's, so the ring must share it to show them.
    if (format->palette != nullptr && surface->format->palette != nullptr) {
        SDL_SetColors(surface, format->palette->colors, 0, format->palette->ncolors);
    }

    fill(surface, 0, 0, width, top, wallColour);
    fill(surface, 0, top, width, gap, tunnelColour);
    fill(surface, 0, top + gap, width, top, wallColour);
}

Tunnel::~Tunnel() {
    if (surface != nullptr) {
        SDL_FreeSurface(surface);
    }
    delete[] columns;
}

bool Tunnel::isComplete() const {
    return columns != nullptr && surface != nullptr;
}

uint32_t Tunnel::tick(bool thrust) {
    if (!isComplete()) {
        return 0;
    }
    const uint32_t ring = 2u * static_cast<uint32_t>(width);
    viewCol = static_cast<int>(counter % ring);
    genCol = static_cast<int>((counter + static_cast<uint32_t>(width)) % ring);
    wormCol = static_cast<int>((counter + static_cast<uint32_t>(width / 3)) % ring);

    generateColumn();
    const bool crashed = fly(thrust);
    drawTrail();
    if (crashed) {
        return counter;
    }
    ++counter;
    return 0;
}

void Tunnel::generateColumn() {
    if (counter % 128 == 0) {
        gap -= 2;
    }
    wallTop += wallSlope;
    const int top = static_cast<int>(wallTop);

    Column& column = columns[genCol];
    column.top = top;
    column.bottom = top + gap;

    // The opening's fill runs one row long; the floor, painted last, covers it.
    fill(surface, genCol, 0, 1, top, wallColour);
    fill(surface, genCol, top, 1, gap + 1, tunnelColour);
    fill(surface, genCol, top + gap, 1, height - top - gap, wallColour);

    if (counter % 64 == 0) {
        const int barHeight = height / 8;
        const int barY = randomBetween(top, top + gap - barHeight);
        // The bar may reach past the bottom of the field once the opening is
        // narrow; the block is what the surface actually shows.
        const SDL_Rect bar = fill(surface, genCol, barY, 1, barHeight, wallColour);
        column.blockTop = bar.y;
        column.blockBottom = bar.y + bar.h;
    } else {
        column.blockTop = height;
        column.blockBottom = 0;
    }

    if (counter % 32 == 0) {
        const int r = randomBetween(0, height - gap);
        int target = r;
        if (r < 1) {
            target = 1;
        } else if (r >= height - 1) {
            target = height - 2;
        }
        wallTarget = static_cast<float>(target);
        wallSlope = (wallTarget - wallTop) * 0.03125f;
    }
}

bool Tunnel::fly(bool thrust) {
    velocity = thrust ? velocity - accel : velocity + accel;
    const float y = wormY + velocity;
    wormY = y;
    if (y < 0.0f) {
        wormRow = 0;
        wormY = 0.0f;
        velocity = 0.0f;
    } else if (y >= static_cast<float>(height - 2)) {
        velocity = 0.0f;
        wormRow = height - 2;
        wormY = static_cast<float>(height - 2);
    } else {
        wormRow = static_cast<int>(y);
    }

    // A worm moving down occupies the row below its own as well.
    int lo = wormRow;
    int hi = prevRow;
    if (wormRow > prevRow) {
        lo = prevRow;
        hi = wormRow + 1;
    }

    const Column& column = columns[wormCol];
    if (lo < column.top) {
        wormRow = column.top;
        return true;
    }
    if (hi >= column.bottom) {
        wormRow = column.bottom - 2;
        return true;
    }
    if (column.blockTop <= lo && hi <= column.blockBottom) {
        if (wormRow > prevRow) {
            wormRow = prevRow;
        }
        return true;
    }
    if (lo <= column.blockTop && column.blockTop <= hi) {
        wormRow = column.blockTop;
        return true;
    }
    if (lo <= column.blockBottom && column.blockBottom <= hi) {
        wormRow = column.blockBottom;
        return true;
    }
    return false;
}

void Tunnel::drawTrail() {
    if (wormRow < prevRow) {
        fill(surface, wormCol, wormRow, 1, prevRow - wormRow + 2, wormColour);
    } else if (wormRow > prevRow) {
        fill(surface, wormCol, prevRow, 1, wormRow - prevRow + 2, wormColour);
    } else {
        fill(surface, wormCol, wormRow, 1, 2, wormColour);
    }
    prevRow = wormRow;
}

void Tunnel::blitTo(SDL_Surface* destination, const SDL_Rect& rect) const {
    if (!isComplete()) {
        return;
    }
    // SDL_UpperBlit clips the rectangles it is given, so each blit gets fresh copies.
    if (viewCol <= width) {
        SDL_Rect source = makeRect(viewCol, 0, width, height);
        SDL_Rect target = rect;
        SDL_UpperBlit(surface, &source, destination, &target);
        return;
    }
    const int firstWidth = 2 * width - viewCol;
    SDL_Rect first = makeRect(viewCol, 0, firstWidth, height);
    SDL_Rect firstTarget = rect;
    SDL_UpperBlit(surface, &first, destination, &firstTarget);
    SDL_Rect second = makeRect(0, 0, viewCol - width, height);
    SDL_Rect secondTarget = makeRect(rect.x + firstWidth, rect.y, rect.w, rect.h);
    SDL_UpperBlit(surface, &second, destination, &secondTarget);
}
