#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <utility>

#include "rgb_image.h"

// The test's own connection to the X server: finds the game's window, reads
// the screen back and talks to the window as a window manager would.
class XScreen {
public:
    XScreen() = default;
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // Empty on success, else why the display could not be opened or is not
    // of depth 24 (the only depth whose colours read back exactly).
    std::string open(const std::string& displayName);

    // A mapped window of that name anywhere in the tree, or 0.
    Window findViewableWindow(const std::string& name);
    // The window's top-left corner on the screen; false when it is gone.
    bool originOf(Window window, int* x, int* y);
    // The screen's pixels inside rect; false when they cannot be read.
    bool capture(const PixelRect& rect, RgbImage* image);
    // The close request a window manager sends (WM_PROTOCOLS / WM_DELETE_WINDOW).
    void requestClose(Window window);

    // The window's WM_CLASS, its instance and class names; empty when it has none.
    std::pair<std::string, std::string> classOf(Window window);
    // The window's icon as a dock takes it: _NET_WM_ICON, or else the pixmap
    // and mask of WM_HINTS (opaque 255 where the mask is set); nullopt for none.
    std::optional<RgbaImage> iconOf(Window window);

    // Grabs the pointer as any other client would, and lets go again at
    // once when that worked: XGrabPointer's answer, GrabSuccess or
    // AlreadyGrabbed while another client holds it.
    int tryGrabPointer();
    // Whether the cursor the server shows at the pointer has a visible
    // pixel; nullopt when the server cannot tell (no XFixes).
    std::optional<bool> cursorShown();

private:
    std::optional<RgbaImage> netIconOf(Window window);
    std::optional<RgbaImage> hintsIconOf(Window window);
    Window findIn(Window parent, const std::string& name, int depth);

    Display* display_ = nullptr;
};
