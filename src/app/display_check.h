#pragma once

#include <string>

// Why the video driver SDL chose shows the player no window, or empty when it
// does. Without a display, classic SDL 1.2 falls back to drawing the game as
// text art in the terminal (caca, aalib) and SDL 2 to drawing it nowhere
// (offscreen, dummy), the game then running on unseen. A driver the player
// named on purpose (requested, from SDL_VIDEODRIVER) always stands.
std::string noDisplayReason(const std::string& driver, const char* requested);
