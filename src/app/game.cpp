#include "game.h"

#include <SDL_image.h>

#include <new>

Game::Game() {
    highScore = bestKeeper.read();
    // The window's icon, where docks and switchers show it; a game without one still plays.
    if (SDL_Surface* icon = IMG_Load("icon.png")) {
        SDL_WM_SetIcon(icon, nullptr);
        SDL_FreeSurface(icon);
    }
    screen = SDL_SetVideoMode(WindowWidth, WindowHeight, 0, SDL_ANYFORMAT);
    if (screen == nullptr) {
        return;
    }
    SDL_WM_SetCaption("Wyrmbore", nullptr);
    blueFont.surface = IMG_Load("fontblue.png");
    redFont.surface = IMG_Load("fontred.png");
    ScanGlyphs(&blueFont);
    ScanGlyphs(&redFont);
    backColour = SDL_MapRGB(screen->format, 0, 0, 0);
    frameColour = SDL_MapRGB(screen->format, 0, 0, 128);
}

Game::~Game() {
    SDL_FreeSurface(blueFont.surface);
    SDL_FreeSurface(redFont.surface);
    dropTunnel();
}

void Game::drawFrame() {
    SDL_FillRect(screen, &screenRect, backColour);
    SDL_Rect border = {static_cast<Sint16>(fieldRect.x - 1), static_cast<Sint16>(fieldRect.y - 1),
                       static_cast<Uint16>(fieldRect.w + 2), static_cast<Uint16>(fieldRect.h + 2)};
    SDL_FillRect(screen, &border, frameColour);
    SDL_FillRect(screen, &fieldRect, backColour);
}

void Game::drawField(bool whole) {
    if (whole) {
        drawFrame();
    }
    if (tunnel != nullptr) {
        tunnel->blitTo(screen, fieldRect);
    }
    SDL_UpdateRects(screen, 1, whole ? &screenRect : &fieldRect);
}

void Game::newRun() {
    dropTunnel();
    tunnel = new (std::nothrow) Tunnel(screen, random, FieldWidth, FieldHeight);
    if (tunnel != nullptr && !tunnel->isComplete()) {
        dropTunnel();
    }
    drawFrame();
    if (tunnel != nullptr) {
        tunnel->blitTo(screen, fieldRect);
    }
    present();
}

void Game::dropTunnel() {
    delete tunnel;
    tunnel = nullptr;
}

bool Game::step(bool thrust) {
    if (tunnel == nullptr) {
        return false;
    }
    const uint32_t score = tunnel->tick(thrust);
    if (score == 0) {
        return false;
    }
    // Another copy of the game may have raised or reset the best since this one read it.
    const BestKeeper::RunEnd end = bestKeeper.runEnded(score, highScore);
    highScore = end.best;
    highScoreWrites += end.raised ? 1 : 0;
    return true;
}

void Game::resetHighScore() {
    highScore = 0;
    bestKeeper.reset();
    ++highScoreWrites;
}

void Game::present() {
    SDL_UpdateRects(screen, 1, &screenRect);
}
