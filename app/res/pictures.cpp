// Each picture is a grid of characters, one per pixel; the key below gives the
// colours. '.' is transparent, so the toolbar's own face shows through.
#include "app/res/pictures.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace karvex {
namespace {

constexpr uint32_t Colour(char c) {
  switch (c) {
    case 'k':
      return 0xFF000000;   // black
    case 'w':
      return 0xFFFFFFFF;   // white
    case 'g':
      return 0xFF808080;   // grey
    case 'l':
      return 0xFFC0C0C0;   // light grey
    case 'b':
      return 0xFF000080;   // navy
    case 'B':
      return 0xFF0000FF;   // blue
    case 'G':
      return 0xFF008000;   // green
    case 'L':
      return 0xFF00FF00;   // light green
    case 'y':
      return 0xFFFFFF00;   // yellow
    case 'r':
      return 0xFF800000;   // dark red
    case 'R':
      return 0xFFFF0000;   // red
    case 'o':
      return 0xFF808000;   // olive
    default:
      return 0x00000000;   // transparent
  }
}

using Grid = std::array<std::string_view, kToolbarImageHeight>;

// Button order: Log, Receive, Send, Cut, Copy, Paste, About, context help.
constexpr Grid kImages[kToolbarImages] = {
    {// Log: a page being recorded
     "................", "..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwkkkkwkkkk...",
     "..kwwwwwwwwwk...", "..kwkkkkkkwwk...", "..kwwwwwwwwwk...", "..kwkkkkkwRRR...", "..kwwwwwwRRRRR..",
     "..kwkkkkwRRRRR..", "..kwwwwwwRRRRR..", "..kkkkkkkkRRR...", "................", "................"},
    {// Receive: an arrow down into a tray
     "................", "......GGGG......", "......GGGG......", "......GGGG......", "......GGGG......",
     "...GGGGGGGGGG...", "....GGGGGGGG....", ".....GGGGGG.....", "......GGGG......", ".......GG.......",
     ".k............k.", ".k............k.", ".kkkkkkkkkkkkkk.", "................", "................"},
    {// Send: an arrow up out of a tray
     "................", ".......BB.......", "......BBBB......", ".....BBBBBB.....", "....BBBBBBBB....",
     "...BBBBBBBBBB...", "......BBBB......", "......BBBB......", "......BBBB......", "......BBBB......",
     ".k............k.", ".k............k.", ".kkkkkkkkkkkkkk.", "................", "................"},
    {// Cut: scissors
     "................", "....k.....k.....", "....k.....k.....", "....k.....k.....", "....kk...kk.....",
     ".....k...k......", ".....kk.kk......", "......kkk.......", ".......k........", "......bkb.......",
     "....bbb.bbb.....", "...b..b.b..b....", "...b..b.b..b....", "...b..b.b..b....", "....bb...bb....."},
    {// Copy: two pages
     "................", "kkkkkk..........", "kwwwwkk.........", "kwkkwkwk........", "kwwwwkkkkkkk....",
     "kwkkkkwwwwwkk...", "kwwwwkwkkwwkwk..", "kwkkkkwwwwwkkkk.", "kwwwwkwkkkkwwwk.", "kkkkkkwwwwwwwwk.",
     "......kwkkkkkwk.", "......kwwwwwwwk.", "......kkkkkkkkk.", "................", "................"},
    {// Paste: a page on a clipboard
     "................", ".....kkkkk......", ".ooookyyykoooo..", ".ooookkkkkkooo..", ".oooooooooooooo.",
     ".oooookkkkkkkk..", ".oooookwwwwwkwk.", ".oooookwkkkwkkkk", ".oooookwwwwwwwwk", ".oooookwkkkkkkwk",
     ".oooookwwwwwwwwk", ".oooookwkkkkkkwk", ".......kwwwwwwwk", ".......kkkkkkkkk", "................"},
    {// About: an i in a circle
     "................", ".....BBBBBB.....", "...BBBBBBBBBB...", "..BBBBBwwBBBBB..", "..BBBBBwwBBBBB..",
     ".BBBBBBBBBBBBBB.", ".BBBBBwwwBBBBBB.", ".BBBBBBwwBBBBBB.", ".BBBBBBwwBBBBBB.", ".BBBBBBwwBBBBBB.",
     "..BBBBBwwBBBBB..", "..BBBBwwwwBBBB..", "...BBBBBBBBBB...", ".....BBBBBB.....", "................"},
    {// Context help: the pointer with a question mark
     "k...............", "kk..............", "kwk.......kkkk..", "kwwk.....kk..kk.", "kwwwk....kk..kk.",
     "kwwwwk.......kk.", "kwwwwwk.....kk..", "kwwwwwwk...kk...", "kwwwwkkkk..kk...", "kwkwwk.....kk...",
     "kk.kwwk.........", "k..kwwk....kk...", "....kwwk...kk...", "....kwwk........", ".....kk........."},
};

// Also catches a missing row or a missing picture: the arrays fill the gap with empty string
// views, whose size 0 is not 16. Surplus rows or pictures already fail to compile, because the
// array sizes are fixed.
constexpr bool GridsAreWhole() {
  for (const Grid& g : kImages)
    for (std::string_view row : g)
      if (row.size() != size_t(kToolbarImageWidth)) return false;
  return true;
}
// Strip reads columns 0 to 15 without looking at the row's length. A row of 17 would lose its last
// pixel without notice, and one of 15 could take the literal's closing zero for a transparent
// pixel.
static_assert(GridsAreWhole(), "every toolbar row is one image wide");

// 16 * 8 = 128 pixels. This is also the distance in the strip from one pixel to the one below it.
constexpr int kStripWidth = kToolbarImageWidth * kToolbarImages;

// Lays the pictures side by side in one row-major block of 128 * 15 = 1920 pixels, top row first.
// Their order in kImages thus becomes their order in the strip.
constexpr std::array<uint32_t, kStripWidth * kToolbarImageHeight> Strip() {
  // The braces are needed: before C++20 a constexpr function may not hold an uninitialised
  // variable. The loops then overwrite every element.
  std::array<uint32_t, kStripWidth * kToolbarImageHeight> px{};
  // For picture 2 (Send), row 1, column 7 the target is 1 * 128 + 2 * 16 + 7 = 167, and the grid
  // has 'B' there, so px[167] becomes 0xFF0000FF.
  for (int i = 0; i < kToolbarImages; ++i)
    for (int y = 0; y < kToolbarImageHeight; ++y)
      for (int x = 0; x < kToolbarImageWidth; ++x)
        px[y * kStripWidth + i * kToolbarImageWidth + x] = Colour(kImages[i][y][x]);
  return px;
}

// The icon: a terminal with a green prompt on a dark screen and a serial plug
// beneath it.
constexpr std::array<std::string_view, 32> kIconGrid = {
    "................................", "................................", "..gggggggggggggggggggggggggggg..",
    ".glllllllllllllllllllllllllllllk", ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.",
    ".glkkLLLkLLLLkLLkkkkkkkkkkkkkgk.", ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkLLLLLkLLLkLLLLLLkkkkkkkkgk.",
    ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkLLkLLLLLLLkLLLkkkkkkkkkkgk.", ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.",
    ".glkkLkLkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkkLkkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkLkLkLLLLLLkkkkkkkkkkkkkkgk.",
    ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkLLkLLLkkkkkkkkkkkkkkkkkkgk.", ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.",
    ".glkkLLLkLLkLLLkkkkkkkkkkkkkkgk.", ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkLLkLLkkkkkkkkkkkkkkkkkkkgk.",
    ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.", ".glkkkkkkkkkkkkkkkkkkkkkkkkkkgk.", ".gllllllllllllllllllllllllllllk.",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..", "..............kk................", "..............kk................",
    ".........bbbbbbbbbbbbbb.........", ".........bBBBBBBBBBBBBb.........", "..........bByByByByBBb..........",
    "...........bbbbbbbbbb...........", "................................",
};

// The icon grid has no width assertion, so the loop guards itself: a row shorter than 32 ends
// early and a longer one is cut at 32.
constexpr std::array<uint32_t, 32 * 32> IconPixels() {
  // The zero fill matters here, since pixels that a short or missing row never reaches keep it,
  // and 0 is the transparent value.
  std::array<uint32_t, 32 * 32> px{};
  // Row 6, column 5 holds 'L', so px[6 * 32 + 5], which is px[197], becomes 0xFF00FF00. The size
  // is cast to int to compare it with the signed x.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32 && x < int(kIconGrid[y].size()); ++x) px[y * 32 + x] = Colour(kIconGrid[y][x]);
  return px;
}

// Bitmap 4, the in-place tool bar: Cut, Copy, Paste, About and context help,
// the same pictures as theirs in bitmap 2.
constexpr int kInPlaceImages[kInPlaceToolbarImages] = {3, 4, 5, 6, 7};
constexpr int kInPlaceStripWidth = kToolbarImageWidth * kInPlaceToolbarImages;

constexpr std::array<uint32_t, kInPlaceStripWidth * kToolbarImageHeight> InPlaceStrip() {
  std::array<uint32_t, kInPlaceStripWidth * kToolbarImageHeight> px{};
  for (int i = 0; i < kInPlaceToolbarImages; ++i)
    for (int y = 0; y < kToolbarImageHeight; ++y)
      for (int x = 0; x < kToolbarImageWidth; ++x)
        px[y * kInPlaceStripWidth + i * kToolbarImageWidth + x] = Colour(kImages[kInPlaceImages[i]][y][x]);
  return px;
}

constexpr auto kStripPixels = Strip();
constexpr auto kInPlaceStripPixels = InPlaceStrip();
constexpr auto kIconPixels = IconPixels();

}   // namespace

const ImageResource kToolbarBitmap = {2, kStripWidth, kToolbarImageHeight, kStripPixels.data()};
const ImageResource kProgramIcon = {2, 32, 32, kIconPixels.data()};
const ImageResource kInPlaceToolbarBitmap = {4, kInPlaceStripWidth, kToolbarImageHeight, kInPlaceStripPixels.data()};

}   // namespace karvex
