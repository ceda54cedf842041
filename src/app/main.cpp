#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "game.h"
#include "mode_loop.h"

namespace {

Key keyOf(SDLKey symbol) {
    switch (symbol) {
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_r:
    case SDLK_F3:
        return Key::Reset;
    case SDLK_a:
    case SDLK_F1:
        return Key::About;
    case SDLK_p:
    case SDLK_F2:
        return Key::Pause;
    default:
        return Key::Other;
    }
}

bool thrustHeld() {
    const bool button = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(1)) != 0;
    const Uint8* keys = SDL_GetKeyState(nullptr);
    return button || keys[SDLK_SPACE] != 0;
}

void showScreen(Game& game, Mode mode) {
    switch (mode) {
    case Title:
        game.showTitle();
        break;
    case Paused:
        game.showPause();
        break;
    case GameOver:
        game.showGameOver();
        break;
    case AboutFirst:
        game.showAboutFirst();
        break;
    case AboutSecond:
        game.showAboutSecond();
        break;
    case Playing:
        break;
    }
}

void capturePointer(bool captured) {
    SDL_WM_GrabInput(captured ? SDL_GRAB_ON : SDL_GRAB_OFF);
    SDL_ShowCursor(captured ? SDL_DISABLE : SDL_ENABLE);
}

// Polls without sleeping until the player quits; every decision is the loop's.
void play(Game& game, ModeLoop& loop) {
    for (;;) {
        SDL_Event event{};
        if (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                return;
            }
            if (event.type != SDL_KEYUP) {
                continue;
            }
            switch (loop.keyReleased(keyOf(event.key.keysym.sym))) {
            case KeyAction::Quit:
                return;
            case KeyAction::ResetHighScore:
                game.resetHighScore();
                break;
            case KeyAction::None:
                break;
            }
            continue;
        }

        const bool thrust = thrustHeld();
        const uint32_t now = SDL_GetTicks();
        switch (loop.idle(thrust, now)) {
        case IdleAction::Wait:
            break;
        case IdleAction::Tick:
            if (loop.ticked(game.step(thrust), now)) {
                game.drawField(false);
            }
            break;
        case IdleAction::DrawScreen:
            capturePointer(false);
            showScreen(game, loop.mode());
            break;
        case IdleAction::StartRun:
            game.newRun();
            if (game.hasRun()) {
                capturePointer(true);
            }
            // Stamped after the grab, which can take a while: the run's first
            // picture was presented by newRun just before.
            loop.runStarted(game.hasRun(), SDL_GetTicks());
            break;
        case IdleAction::Resume:
            capturePointer(true);
            break;
        case IdleAction::ResumeWhole:
            game.drawField(true);
            capturePointer(true);
            break;
        }
    }
}

} // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Wyrmbore: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::atexit(SDL_Quit);
    std::srand(SDL_GetTicks());

    Game game;
    if (!game.isOpen()) {
        std::fprintf(stderr, "Wyrmbore: cannot open the window: %s\n", SDL_GetError());
        return 1;
    }
    game.showTitle();
    ModeLoop loop(SDL_GetTicks());
    play(game, loop);

    SDL_ShowCursor(SDL_ENABLE);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    game.dropTunnel();
    return 0;
}
