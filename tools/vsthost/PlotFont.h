// A 5 x 7 pixel font for the labels of the render pictures: capitals, digits
// and the few signs that axis labels and program names use. Lower case draws
// as capitals; a character without a glyph draws as a blank.
#pragma once

#include <cstdint>

namespace PlotFont {

constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 7;
constexpr int Advance = 6;

// Seven rows, the top row first; bit 4 of a row is its leftmost pixel.
const uint8_t* Glyph(char c);

}  // namespace PlotFont
