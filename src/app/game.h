#pragma once

#include <SDL.h>

#include <cstdint>

#include "best_keeper.h"
#include "bitmap_font.h"
#include "c_library_random.h"
#include "tunnel.h"

// The game's one application object: the window and its layout, the current
// run's tunnel, the high score with its file, and the still screens.
class Game {
public:
    static constexpr int WindowWidth = 640;
    static constexpr int WindowHeight = 480;
    static constexpr int FieldWidth = 256;
    static constexpr int FieldHeight = 128;
    // The desktop entry's name, which the window's class matches.
    static constexpr const char* AppId = "org.example.wyrmbore";

    // Opens the window and loads the fonts; a missing font image ends the
    // program. Check isOpen() for the window.
    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    bool isOpen() const { return screen != nullptr; }
    bool hasRun() const { return tunnel != nullptr; }

    // A black window with a dark blue border around an empty field; not presented.
    void drawFrame();
    // Copies the run into the field and presents it, or the whole window when whole.
    void drawField(bool whole);
    // Replaces the tunnel with a fresh one and presents its first picture.
    void newRun();
    void dropTunnel();
    // One tick of the run; true when the worm crashed. At the crash the best is
    // settled with highscore.dat, which another copy of the game may have
    // changed since (BestKeeper): highScore is then the true best.
    bool step(bool thrust);
    // Writes 0 under the same lock, so that it stands for every copy.
    void resetHighScore();

    void showTitle();
    void showPause();
    void showGameOver();
    void showAboutFirst();
    void showAboutSecond();

    SDL_Surface* screen = nullptr;
    SDL_Rect screenRect = {0, 0, WindowWidth, WindowHeight};
    SDL_Rect fieldRect = {(WindowWidth - FieldWidth) / 2, (WindowHeight - FieldHeight) / 2,
                          FieldWidth, FieldHeight};
    uint32_t frameColour = 0;
    uint32_t backColour = 0;
    BitmapFont blueFont;
    BitmapFont redFont;
    Tunnel* tunnel = nullptr;
    // Every run's tunnel draws from the C library's rand, seeded once at start-up.
    CLibraryRandom random;
    uint32_t highScore = 0;
    // How often this game wrote highscore.dat: at every reset, and at every run's
    // end that beat the best the file held then. Another copy's best, found at a
    // run's end, raises highScore without a write.
    unsigned highScoreWrites = 0;
    int lineGap = 5;

private:
    // One line of an about page, placed a distance below the line before it.
    struct AboutLine {
        int distance;
        bool red;
        const char* text;
    };

    void showAboutPage(const AboutLine* lines, int count);
    void writeCentred(const BitmapFont& font, int y, const char* text);
    void drawFrozenField();
    void present();

    BestKeeper bestKeeper{"highscore.dat"};
};
