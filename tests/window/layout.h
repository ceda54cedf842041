#pragma once

#include "rgb_image.h"

// Where the game draws and in which colours, as a player sees it.
namespace layout {

const int WindowWidth = 640;
const int WindowHeight = 480;
const PixelRect Window = {0, 0, WindowWidth, WindowHeight};
const PixelRect Field = {192, 176, 256, 128};
// The one-pixel border around the field.
const PixelRect Border = {191, 175, 258, 130};
const int LineGap = 5;
const int TitleY = 20;

const Rgb Black = {0, 0, 0};
const Rgb Frame = {0, 0, 128};
const Rgb Opening = {16, 16, 16};
const Rgb Wall = {64, 255, 0};
const Rgb Trail = {255, 0, 0};

// The worm's column, counted from the field's left edge.
const int WormColumn = 85;
// The opening every run starts in, rows counted from the field's top.
const int StraightTop = 20;
const int StraightBottom = 108;

const int TickMilliseconds = 22;

// The border complete around the field: the game has drawn a screen with
// the field on it.
inline bool borderDrawn(const RgbImage& shot) {
    for (int x = Border.x; x < Border.x + Border.w; ++x) {
        if (shot.at(x, Border.y) != Frame || shot.at(x, Border.y + Border.h - 1) != Frame) {
            return false;
        }
    }
    for (int y = Border.y; y < Border.y + Border.h; ++y) {
        if (shot.at(Border.x, y) != Frame || shot.at(Border.x + Border.w - 1, y) != Frame) {
            return false;
        }
    }
    return true;
}

} // namespace layout
