#pragma once

#include "bitmap_font.h"

// Turns the font image's transparent colour (its bottom-left pixel) into
// pixels of alpha 0, for an SDL whose colour key does nothing: blitted, the
// image then leaves those pixels out just as a colour-keyed blit would.
void MakeKeyTransparent(BitmapFont* font);
