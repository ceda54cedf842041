#pragma once

#include <string>
#include <vector>

#include "expected_screens.h"
#include "rgb_image.h"

// Checks a picture of the window against a screen layout: nothing but the
// background outside the lines' bands, each line's ink centred where its
// measured width puts it and of its font's colour, and each band exactly as
// the font routines draw the line. `field` is the field's picture under the
// text (ignored for screens without a frame). Returns the problems found,
// none when the picture is right.
std::vector<std::string> checkScreen(const RgbImage& shot, const ScreenFonts& fonts,
                                     const ScreenLayout& screen, const RgbImage& field);

// The problems as one message, with where the pictures were saved.
std::string report(const std::vector<std::string>& problems, const std::string& shotPath,
                   const std::string& expectedPath);
