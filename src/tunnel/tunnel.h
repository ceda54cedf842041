#pragma once

#include <SDL.h>

#include <cstdint>

#include "column.h"
#include "random_between.h"

// One run of the game: the terrain held as a ring of 2 * width one-pixel
// columns, the worm flying through it, the score and the field's picture.
// The tunnel never reads input or the clock: it advances one tick per call.
class Tunnel {
public:
    // Colours and the ring surface's format follow the screen's.
    Tunnel(SDL_Surface* screen, int width, int height);
    ~Tunnel();
    Tunnel(const Tunnel&) = delete;
    Tunnel& operator=(const Tunnel&) = delete;

    // False when the ring's records or its picture could not be allocated;
    // such a tunnel has nothing to show: the game drops it, and tick and
    // blitTo do nothing on it.
    bool isComplete() const;

    // Returns 0 while the worm flies on, the score on the tick it crashes.
    uint32_t tick(bool thrust);

    // Copies the visible part of the ring with its top-left corner at
    // rect's x and y; rect itself is left untouched.
    void blitTo(SDL_Surface* destination, const SDL_Rect& rect) const;

    // The run's state is open to the Game (the score) and to tests.
    uint32_t counter = 0;
    int viewCol = 0;
    int genCol = 0;
    int wormCol = 0;
    float wormY = 0.0f;
    int wormRow = 0;
    int prevRow = 0;
    float velocity = 0.0f;
    float accel = 0.09f;
    int width = 0;
    int height = 0;
    float wallTop = 0.0f;
    float wallSlope = 0.0f;
    float wallTarget = 0.0f;
    int gap = 0;
    Column* columns = nullptr;
    SDL_Surface* surface = nullptr;
    uint32_t wormColour = 0;
    uint32_t tunnelColour = 0;
    uint32_t wallColour = 0;

private:
    void generateColumn();
    bool fly(bool thrust);
    void drawTrail();
};
