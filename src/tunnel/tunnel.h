#pragma once

#include <SDL.h>

#include <cstdint>

#include "random_source.h"
#include "tunnel_rules.h"

// One run of the game with its picture: the rules decide, and the tunnel
// paints what they decided into a ring surface of 2 * width one-pixel columns
// that matches the ring of column records. The tunnel never reads input or
// the clock: it advances one tick per call.
class Tunnel {
public:
    // Colours and the ring surface's format follow the screen's; the random
    // source must outlive the tunnel.
    Tunnel(SDL_Surface* screen, RandomSource& random, int width, int height);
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

    // The run's state (the score is rules.counter), open to the Game and to tests.
    TunnelRules rules;
    SDL_Surface* surface = nullptr;
    uint32_t wormColour = 0;
    uint32_t tunnelColour = 0;
    uint32_t wallColour = 0;

private:
    void paintColumn(bool block);
    void drawTrail(int fromRow);
};
