#include <array>

#include "platform/os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Icons 1 and 10: one image, a document whose link points at a program
// window, stored as PM icons are: 32 x 32 in 16 colours and 16 x 16 in two
// colours, each with its mask and its hot spot at the centre. The art is
// written one character a pixel: a hexadecimal palette index, or '.' where
// the icon is transparent.
namespace {

template <size_t N>
struct IconImage {
  std::array<BYTE, N * N> pixels{};
  std::array<BYTE, N * N> mask{};
};

constexpr BYTE HexValue(char c) {
  return c >= '0' && c <= '9' ? BYTE(c - '0') : c >= 'A' && c <= 'F' ? BYTE(c - 'A' + 10) : 0;
}

template <size_t N>
constexpr IconImage<N> FromArt(const char* const (&rows)[N]) {
  IconImage<N> image;
  for (size_t y = 0; y < N; y++)
    for (size_t x = 0; x < N; x++) {
      char c = rows[y][x];
      image.pixels[y * N + x] = HexValue(c);
      image.mask[y * N + x] = c == '.' ? 1 : 0;
    }
  return image;
}

// The sixteen colours of the PM default palette, by index.
constexpr ULONG kPalette16[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                  0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                  0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
constexpr ULONG kPalette2[2] = {0x000000, 0xFFFFFF};

// clang-format off
constexpr const char* kArt32[32] = {
    "................................",
    "................................",
    "..0000000000....................",
    "..0FFFFFFFF00...................",
    "..0FFFFFFFF0F0..................",
    "..0FFFFFFFF00000................",
    "..0FFFFFFFFFFFF0.CCCCCCCCC......",
    "..0FFFFFFFFFFFF0.CCCCCCCCC......",
    "..0FFFFFFFFFFFF0........CC......",
    "..0FF88888888FF0........CC......",
    "..0FFFFFFFFFFFF0.....CCCCCCCC...",
    "..0FFFFFFFFFFFF0......CCCCCC....",
    "..0FF88888888FF0.......CCCC.....",
    "..0FFFFFFFFFFFF0........CC......",
    "..0FFFFFFFFFF00000000000000000..",
    "..0FF8888888801111111111111110..",
    "..0FFFFFFFFFF01FF1111111111110..",
    "..0FFFFFFFFFF01111111111111110..",
    "..0FF8888888807777777777777770..",
    "..0FFFFFFFFFF07777777777777770..",
    "..0FFFFFFFFFF07788888888888770..",
    "..0FF888888880778FFFFFFFFF8770..",
    "..0FFFFFFFFFF07788888888888770..",
    "..0FFFFFFFFFF07777777777777770..",
    "..0000000000007722222777777770..",
    ".............0772AAA2777777770..",
    ".............0772AAA2777777770..",
    ".............07722222777777770..",
    ".............07777777777777770..",
    ".............00000000000000000..",
    "................................",
    "................................",
};
// clang-format on

// The same picture at 16 x 16 in black (0) and white (1 is written F).
// clang-format off
constexpr const char* kArt16[16] = {
    "................",
    ".000000.........",
    ".0FFFF00..0000..",
    ".0FFFF0F0....0..",
    ".0FFFF000....0..",
    ".0FFFFFF0..00000",
    ".0F0000F0...000.",
    ".0FFFFFF0....0..",
    ".0F0000F0.......",
    ".0FFFFF00000000.",
    ".0F000000000000.",
    ".0FFFFF0FFFFFF0.",
    ".0000000FFFFFF0.",
    ".......0FFFFFF0.",
    ".......00000000.",
    "................",
};
// clang-format on

constexpr IconImage<32> kImage32 = FromArt(kArt32);

constexpr IconImage<16> MakeTwoColour() {
  IconImage<16> image = FromArt(kArt16);
  for (BYTE& p : image.pixels) p = p ? 1 : 0;
  return image;
}
constexpr IconImage<16> kImage16 = MakeTwoColour();

template <size_t N>
constexpr bool RowsAreSquare(const char* const (&rows)[N]) {
  for (const char* row : rows) {
    size_t n = 0;
    while (row[n]) n++;
    if (n != N) return false;
  }
  return true;
}
static_assert(RowsAreSquare(kArt32) && RowsAreSquare(kArt16),
              "every art row is as wide as the icon");

const RESICONIMAGE kImages[] = {
    {32, 32, 16, kPalette16, kImage32.pixels.data(), kImage32.mask.data(), 16, 16},
    {16, 16, 2, kPalette2, kImage16.pixels.data(), kImage16.mask.data(), 8, 8},
};

}  // namespace

const RESICON g_resIcons[] = {{ID_ABOUTICON, kImages, 2}, {ID_MAINWND, kImages, 2}};
const ULONG g_cResIcons = 2;
