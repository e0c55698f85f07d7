// The faces behind the font names the theme uses. TrueType faces come from
// fonts embedded into the binary at build time (resources named below); the
// small caption face is a pixel font drawn on the pixel grid, so that text of
// 7 points stays crisp where an unhinted outline would blur.
//
//   "Arial", "MS Sans Serif", "Tahoma"  Liberation Sans (Arial's metrics)
//   "Trebuchet Ms"                      Liberation Sans (see SPFonts.cpp)
//   "Verdana"                           DejaVu Sans (Verdana's wide, tall-x design)
//   "Small Fonts"                       the pixel face (ASCII; other texts Liberation Sans)
//   any other name                      Liberation Sans, as a font mapper would
//
// When a TrueType face is not embedded (a binary built without the fonts),
// its text is drawn with the pixel face instead, so text never vanishes.
#pragma once

#include <string_view>

namespace SPFonts {

// Resource names of the embedded faces.
inline constexpr const char* SansRegular = "FONT_LIBERATIONSANS_REGULAR";
inline constexpr const char* SansBold = "FONT_LIBERATIONSANS_BOLD";
inline constexpr const char* SansItalic = "FONT_LIBERATIONSANS_ITALIC";
inline constexpr const char* SansBoldItalic = "FONT_LIBERATIONSANS_BOLDITALIC";
inline constexpr const char* WideRegular = "FONT_DEJAVUSANS_REGULAR";
inline constexpr const char* WideBold = "FONT_DEJAVUSANS_BOLD";

enum class TFamily { Sans, Wide, Pixel };

// Family of a theme font name (case-insensitive).
TFamily FamilyOf(std::string_view name);
// The resource that holds the face of a family and style; null for the pixel face.
const char* ResourceOf(TFamily family, bool bold, bool italic);
// True when that face is embedded and decodes.
bool IsAvailable(TFamily family, bool bold, bool italic);

}  // namespace SPFonts
