// The colours a book resolves indexed and theme colours with, and the Boolean texts.
//
// Colour values are 00BBGGRR (red in the low byte). The default palette holds the 64 indexed
// colours of ECMA-376 Part 1 (18.8.27 indexedColors) plus the system foreground and background
// (both 0F000000). Each book has its own `TXLSColors` (in its style sheet), starting as the
// defaults: its readers change it (a legacy PALETTE record, a package's indexed colours, a theme
// part's colour scheme), so a load never changes the colours of another book.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

inline constexpr int XLS_PALETTE_SIZE = 66;
inline constexpr int XLS_THEME_COLOR_COUNT = 13;

namespace detail {

// An RRGGBB table as colour values (00BBGGRR); the high byte is kept.
template <size_t N>
constexpr std::array<uint32_t, N> SwapToBgr(std::array<uint32_t, N> t) {
  for (uint32_t& v : t) v = (v & 0xFF000000) | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
  return t;
}

}  // namespace detail

inline constexpr std::array<uint32_t, XLS_PALETTE_SIZE> DefaultPalette = detail::SwapToBgr<XLS_PALETTE_SIZE>({
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,   0xFFFF00,   0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF,
    0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF,   0x00FFFF,   0x800000, 0x008000, 0x000080, 0x808000,
    0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF,   0x993366,   0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080,
    0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00,   0x00FFFF,   0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF,   0xFF99CC,   0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC,
    0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699,   0x969696,   0x003366, 0x339966, 0x003300, 0x333300,
    0x993300, 0x993366, 0x333399, 0x333333, 0x0F000000, 0x0F000000,
});

inline constexpr std::array<uint32_t, XLS_THEME_COLOR_COUNT> DefaultThemeColors =
    detail::SwapToBgr<XLS_THEME_COLOR_COUNT>({
        0xFFFFFF,
        0x000000,
        0xEEECE1,
        0x1F497D,
        0x4F81BD,
        0xC0504D,
        0x9BBB59,
        0x8064A2,
        0x4BACC6,
        0xF79646,
        0x0000FF,
        0x800080,
        0x7F7F7F,
    });

// One book's indexed palette and theme colours (the theme in the order of TXc12ClrSchemeColor).
struct TXLSColors {
  std::array<uint32_t, XLS_PALETTE_SIZE> Palette = DefaultPalette;
  std::array<uint32_t, XLS_THEME_COLOR_COUNT> Theme = DefaultThemeColors;

  void Reset() { *this = TXLSColors(); }
  // Sets theme slot `slot` (0..12, the clrScheme order lt1, dk1, ..., folHlink, extList) from
  // RRGGBB hexadecimal text; false (slot unchanged) when the text is not 1..8 hex digits.
  bool SetThemeColor(int slot, std::u16string_view hex);
};

// The texts of Boolean cell values.
const std::u16string& StrTRUE();
const std::u16string& StrFALSE();

}  // namespace xls
