#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

std::string describe(Rgb colour);

// A rectangle of pixels; x and y of its top-left corner, then its size.
struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Eight-bit RGB pixels, row after row.
class RgbImage {
public:
    RgbImage() = default;
    RgbImage(int width, int height, Rgb fill = Rgb{});

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }

    Rgb at(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, Rgb colour) { pixels_[index(x, y)] = colour; }
    void fill(const PixelRect& rect, Rgb colour);

    RgbImage crop(const PixelRect& rect) const;
    void paste(const RgbImage& source, int x, int y);

    bool operator==(const RgbImage& other) const {
        return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
    }
    bool operator!=(const RgbImage& other) const { return !(*this == other); }

private:
    size_t index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// True when both images hold the same pixels inside rect.
bool sameInside(const RgbImage& a, const RgbImage& b, const PixelRect& rect);

// The first pixel inside rect where the images differ, as "(x, y): a vs b",
// or an empty string when there is none.
std::string firstDifference(const RgbImage& a, const RgbImage& b, const PixelRect& rect);

// An image with how opaque each pixel is, 0 to 255, row after row.
struct RgbaImage {
    RgbImage picture;
    std::vector<uint8_t> alpha;
};

// Reads any PNG as 8-bit RGB with its alpha; false when it cannot be read.
bool loadPng(const std::string& path, RgbaImage* image);

// Writes an 8-bit RGB PNG; false when the file cannot be written.
bool savePng(const RgbImage& image, const std::string& path);
