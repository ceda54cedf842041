#pragma once

#include <cstdint>

// One ring column's terrain, rows counted from 0 at the top of the field.
struct Column {
    // First open row; the rows above it are ceiling.
    int32_t top = 0;
    // First floor row; the opening is top ... bottom - 1.
    int32_t bottom = 0;
    // The block's first row, or the field height when the column has none.
    int32_t blockTop = 0;
    // First row below the block (0 when there is none); a worm touching
    // any row from blockTop to blockBottom inclusive hits the block.
    int32_t blockBottom = 0;
};
