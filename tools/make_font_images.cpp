// Renders the game's two font images, fontblue.png and fontred.png, from a
// TrueType font: the glyphs '!' to '~' side by side with magenta marker runs
// in row 0 between them. Both images share one layout and differ only in the
// glyph colour. Usage: make_font_images FONT.ttf OUTPUT_DIRECTORY
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kFirstCode = 33;
const int kLastCode = 126;
const int kGlyphCount = kLastCode - kFirstCode + 1;
// DejaVu Sans Bold at 16 px has a 19-pixel line (15 ascent, 4 descent),
// which fills the rows under the marker row.
const int kPixelSize = 16;
const int kImageHeight = 20;
const int kFirstGlyphRow = 1;

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};
// Canvas rows are handed to libpng as packed RGB bytes.
static_assert(sizeof(Rgb) == 3, "Rgb must be three packed bytes");

// Black is the transparent colour, so the antialiased edges blend right on
// the game's black screens.
const Rgb kTransparent = {0, 0, 0};
const Rgb kMarker = {255, 0, 255};
const Rgb kBlue = {90, 160, 255};
const Rgb kRed = {255, 72, 60};

struct Glyph {
    int advance = 0;
    // Ink position relative to the pen, x to the right and top above the baseline.
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

// Marker run k covers columns runStart[k] up to runEnd[k]; glyph k's own
// column range, its advance, starts at runEnd[k].
struct Layout {
    std::vector<int> runStart;
    std::vector<int> runEnd;
    int width = 0;
};

class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}

    void set(int x, int y, Rgb colour) { pixels_[static_cast<size_t>(y) * width_ + x] = colour; }
    int width() const { return width_; }
    int height() const { return height_; }
    const Rgb* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

bool LoadGlyphs(const char* fontPath, std::vector<Glyph>& glyphs, int& baseline) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        fprintf(stderr, "make_font_images: cannot start FreeType\n");
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, fontPath, 0, &face) == 0;
    if (!ok) {
        fprintf(stderr, "make_font_images: cannot open %s\n", fontPath);
    }
    ok = ok && FT_Set_Pixel_Sizes(face, 0, kPixelSize) == 0;
    if (ok) {
        const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        const int descent = static_cast<int>(-face->size->metrics.descender >> 6);
        baseline = kFirstGlyphRow + ascent;
        if (baseline + descent > kImageHeight) {
            fprintf(stderr, "make_font_images: a %d px line does not fit under the marker row\n",
                    ascent + descent);
            ok = false;
        }
    }
    for (int code = kFirstCode; ok && code <= kLastCode; ++code) {
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
            fprintf(stderr, "make_font_images: cannot render character %d\n", code);
            ok = false;
            break;
        }
        const FT_GlyphSlot slot = face->glyph;
        Glyph glyph;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        for (int y = 0; y < glyph.rows; ++y) {
            const uint8_t* line = slot->bitmap.buffer + y * slot->bitmap.pitch;
            glyph.coverage.insert(glyph.coverage.end(), line, line + glyph.width);
        }
        if (baseline - glyph.top < kFirstGlyphRow ||
            baseline - glyph.top + glyph.rows > kImageHeight) {
            fprintf(stderr, "make_font_images: character %d does not fit the image height\n", code);
            ok = false;
        }
        glyphs.push_back(glyph);
    }
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

// Ink that reaches left of the pen or right of the advance lies under a
// marker run; each run is split in the middle between the glyphs beside it,
// so it is twice as wide as the larger of the two overhangs (at least 2).
Layout LayOut(const std::vector<Glyph>& glyphs) {
    Layout layout;
    int x = 0;
    for (int run = 0; run <= kGlyphCount; ++run) {
        int half = 1;
        if (run > 0) {
            const Glyph& before = glyphs[run - 1];
            half = std::max(half, before.left + before.width - before.advance);
        }
        if (run < kGlyphCount) {
            half = std::max(half, -glyphs[run].left);
        }
        layout.runStart.push_back(x);
        x += 2 * half;
        layout.runEnd.push_back(x);
        if (run < kGlyphCount) {
            x += glyphs[run].advance;
        }
    }
    layout.width = x;
    return layout;
}

uint8_t Blend(uint8_t channel, uint8_t coverage) {
    return static_cast<uint8_t>((channel * coverage + 127) / 255);
}

Canvas Paint(const std::vector<Glyph>& glyphs, const Layout& layout, int baseline, Rgb colour) {
    Canvas canvas(layout.width, kImageHeight);
    for (int x = 0; x < canvas.width(); ++x) {
        for (int y = 0; y < canvas.height(); ++y) {
            canvas.set(x, y, kTransparent);
        }
    }
    for (size_t run = 0; run < layout.runStart.size(); ++run) {
        for (int x = layout.runStart[run]; x < layout.runEnd[run]; ++x) {
            canvas.set(x, 0, kMarker);
        }
    }
    for (int i = 0; i < kGlyphCount; ++i) {
        const Glyph& glyph = glyphs[i];
        const int penX = layout.runEnd[i];
        const int topY = baseline - glyph.top;
        for (int y = 0; y < glyph.rows; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                const uint8_t coverage = glyph.coverage[static_cast<size_t>(y) * glyph.width + x];
                if (coverage != 0) {
                    canvas.set(penX + glyph.left + x, topY + y,
                               {Blend(colour.r, coverage), Blend(colour.g, coverage),
                                Blend(colour.b, coverage)});
                }
            }
        }
    }
    return canvas;
}

// A plain 8-bit RGB image without alpha, so the colour key gives the transparency.
bool WritePng(const std::string& path, const Canvas& canvas) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fprintf(stderr, "make_font_images: cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) != 0) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width()),
                     static_cast<png_uint_32>(canvas.height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < canvas.height(); ++y) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(canvas.row(y)));
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    ok = fclose(file) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "make_font_images: failed writing %s\n", path.c_str());
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_font_images FONT.ttf OUTPUT_DIRECTORY\n");
        return 2;
    }
    std::vector<Glyph> glyphs;
    int baseline = 0;
    if (!LoadGlyphs(argv[1], glyphs, baseline)) {
        return 1;
    }
    const Layout layout = LayOut(glyphs);
    const std::string directory = argv[2];
    const bool blue = WritePng(directory + "/fontblue.png", Paint(glyphs, layout, baseline, kBlue));
    const bool red = WritePng(directory + "/fontred.png", Paint(glyphs, layout, baseline, kRed));
    return blue && red ? 0 : 1;
}
