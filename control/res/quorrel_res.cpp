// The pictures are drawn at compile time into pixel arrays: a small terminal
// (monitor with text lines on a blue screen), in the sizes and colour depths the
// host and the About box ask for.
#include "control/res/quorrel_res.h"

#include <array>
#include <cstdint>

namespace {

template <int W, int H>
struct Picture {
  std::array<uint32_t, W * H> px{};
  constexpr void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1 && y < H; ++y)
      for (int x = x0; x < x1 && x < W; ++x)
        if (x >= 0 && y >= 0) px[y * W + x] = c;
  }
};

struct Colours {
  uint32_t background, light, shadow, bezel, screen, text, cursor;
};

constexpr Colours kColour = {0xFFC0C0C0, 0xFFFFFFFF, 0xFF808080, 0xFF404040, 0xFF000080, 0xFFFFFFFF, 0xFFFFFF00};
constexpr Colours kMono = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
constexpr Colours kTransparent = {0x00000000, 0x00000000, 0x00000000, 0xFF404040, 0xFF000080, 0xFFFFFFFF, 0xFFFFFF00};

// A terminal filling the picture less a margin: bezel, screen, a few lines of
// text and a cursor block, and a stand below.
template <int W, int H>
constexpr Picture<W, H> Terminal(const Colours& c, int margin) {
  Picture<W, H> p;
  p.Fill(0, 0, W, H, c.background);
  int left = margin, right = W - margin, top = margin, bottom = H - margin - H / 8;
  p.Fill(left, top, right, bottom, c.bezel);
  int inset = W / 12 > 1 ? W / 12 : 1;
  int sl = left + inset, sr = right - inset, st = top + inset, sb = bottom - inset;
  p.Fill(sl, st, sr, sb, c.screen);
  int lineGap = (sb - st) / 5 > 2 ? (sb - st) / 5 : 2;
  int lengths[4] = {7, 5, 8, 3};
  for (int i = 0; i < 4; ++i) {
    int y = st + 1 + i * lineGap;
    if (y + 1 >= sb) break;
    int len = (sr - sl - 2) * lengths[i] / 9;
    p.Fill(sl + 1, y, sl + 1 + len, y + (lineGap > 3 ? 2 : 1), c.text);
    if (i == 3) p.Fill(sl + 2 + len, y, sl + 2 + len + (lineGap > 3 ? 3 : 2), y + lineGap - 1, c.cursor);
  }
  int standW = (right - left) / 3;
  p.Fill(W / 2 - standW / 2, bottom, W / 2 + standW / 2, H - margin, c.bezel);
  return p;
}

// A toolbox button: the terminal on a raised (or pressed) face.
template <int W, int H>
constexpr Picture<W, H> Button(const Colours& c, bool pressed) {
  Picture<W, H> p = Terminal<W, H>(c, 3);
  uint32_t topLeft = pressed ? c.shadow : c.light, bottomRight = pressed ? c.light : c.shadow;
  p.Fill(0, 0, W, 1, topLeft);
  p.Fill(0, 0, 1, H, topLeft);
  p.Fill(0, H - 1, W, H, bottomRight);
  p.Fill(W - 1, 0, W, H, bottomRight);
  return p;
}

constexpr auto kIcon = Terminal<32, 32>(kTransparent, 1);
constexpr auto kToolUp = Button<24, 22>(kColour, false);
constexpr auto kToolDown = Button<24, 22>(kColour, true);
constexpr auto kToolMono = Button<24, 22>(kMono, false);
constexpr auto kToolEgaUp = Button<24, 16>(kColour, false);
constexpr auto kToolEgaDown = Button<24, 16>(kColour, true);
constexpr auto kToolEgaMono = Button<24, 16>(kMono, false);
constexpr auto kAboutVga = Terminal<64, 64>(kColour, 2);
constexpr auto kAboutEga = Terminal<64, 40>(kColour, 2);
constexpr auto kAboutMono = Terminal<64, 64>(kMono, 2);

const ImageResource kIcons[] = {{IDI_CONTROL, 32, 32, kIcon.px.data()}};

const ImageResource kBitmaps[] = {
    {IDB_TOOLBOX_UP, 24, 22, kToolUp.px.data()},
    {IDB_TOOLBOX_DOWN, 24, 22, kToolDown.px.data()},
    {IDB_TOOLBOX_MONO, 24, 22, kToolMono.px.data()},
    {IDB_TOOLBOX_EGA_UP, 24, 16, kToolEgaUp.px.data()},
    {IDB_TOOLBOX_EGA_DOWN, 24, 16, kToolEgaDown.px.data()},
    {IDB_TOOLBOX_EGA_MONO, 24, 16, kToolEgaMono.px.data()},
    {IDB_ABOUT_VGA, 64, 64, kAboutVga.px.data()},
    {IDB_ABOUT_EGA, 64, 40, kAboutEga.px.data()},
    {IDB_ABOUT_MONO, 64, 64, kAboutMono.px.data()},
};

const DialogItemTemplate kAboutItems[] = {
    {"button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 168, 48, 44, 14},
    {"button", "", IDC_ABOUT_PICTURE, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 8, 8, 40, 40},
    {"static", "VixComm Terminal Control", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 56, 8, 160, 10},
    {"static", "Serial communications and terminal emulation", IDC_ABOUT_LINE2, WS_CHILD | WS_VISIBLE | SS_LEFT, 56, 20,
     160, 10},
    {"static", "Version 2.10.006", IDC_ABOUT_VERSION, WS_CHILD | WS_VISIBLE | SS_LEFT, 56, 32, 100, 10},
};

const DialogTemplateResource kDialogs[] = {
    {"AboutDlg", "About VixComm", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 222, 70, "Helv", 8, kAboutItems,
     int(sizeof kAboutItems / sizeof kAboutItems[0])},
};

}   // namespace

const ResourceTable kQuorrelResources = {
    kIcons,   int(sizeof kIcons / sizeof kIcons[0]),     kBitmaps, int(sizeof kBitmaps / sizeof kBitmaps[0]),
    kDialogs, int(sizeof kDialogs / sizeof kDialogs[0]), nullptr,  0,
};
