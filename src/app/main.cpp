#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "command_line.h"
#include "game.h"
#include "loop_pass.h"
#include "mode_loop.h"
#include "watching.h"

namespace {

void capturePointer(bool captured) {
    SDL_WM_GrabInput(captured ? SDL_GRAB_ON : SDL_GRAB_OFF);
    SDL_ShowCursor(captured ? SDL_DISABLE : SDL_ENABLE);
}

// Polls without sleeping until the player quits; every decision is the loop's.
void play(Game& game, ModeLoop& loop) {
    const LoopShell shell{keyOf, capturePointer};
    for (;;) {
        if (runLoopPass(game, loop, shell).quit) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine line = parseCommandLine(argc, argv);
    if (!line.error.empty()) {
        std::fprintf(stderr, "Wyrmbore: %s\n%s", line.error.c_str(), commandLineUsage());
        return 2;
    }
    if (line.help) {
        std::fputs(commandLineUsage(), stdout);
        return 0;
    }
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Wyrmbore: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::atexit(SDL_Quit);

    Game game;
    if (!game.isOpen()) {
        std::fprintf(stderr, "Wyrmbore: cannot open the window: %s\n", SDL_GetError());
        return 1;
    }
    game.seedSession(SDL_GetTicks());
    ModeLoop loop(SDL_GetTicks());
    // A record named on the command line is watched at once; one that cannot
    // be leaves the title screen.
    if (!line.replayFile.empty() && watchRecordFile(game, line.replayFile).empty()) {
        loop.watchStarted(true, SDL_GetTicks());
    } else {
        game.showTitle();
    }
    play(game, loop);

    SDL_ShowCursor(SDL_ENABLE);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    game.dropTunnel();
    return 0;
}
