// tstcon --show on a virtual X server: a program on a pseudo-terminal prints
// coloured text and a coloured directory listing, and the window's pixels in
// those cells must be the palette's colours.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "tests/support/tstcon_driver.h"
#include "tests/support/xvfb.h"

namespace {

// Palette of the terminal's sixteen colour indices.
constexpr QRgb kPalette[16] = {
    qRgb(0, 0, 0),       qRgb(0, 0, 128),   qRgb(0, 128, 0),   qRgb(0, 128, 128),
    qRgb(128, 0, 0),     qRgb(128, 0, 128), qRgb(128, 128, 0), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(0, 255, 255),
    qRgb(255, 0, 0),     qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
};
// ANSI colour number to colour index.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Esc(const std::string& s) { return "\033" + s; }

struct Sample {
  std::string label;   // printed just before the cells, to find them in the screen text
  std::string sgr;     // the rendition in force for the cells
  std::string cells;   // what they hold
  int fg, bg;          // colour indices the cells must show; fg -1: cells show only bg
};

std::vector<Sample> Samples() {
  std::vector<Sample> s;
  for (int k = 0; k < 8; ++k) {
    // Full blocks of the OEM font fill their cells with the foreground.
    s.push_back({"n" + std::to_string(k), "[3" + std::to_string(k) + "m", "\xDB\xDB", kAnsi[k], 0});
    s.push_back({"h" + std::to_string(k), "[1;3" + std::to_string(k) + "m", "\xDB\xDB", kAnsi[k] + 8, 0});
    s.push_back({"b" + std::to_string(k), "[4" + std::to_string(k) + "m", "  ", -1, kAnsi[k]});
  }
  s.push_back({"v1", "[5;41m", "  ", -1, 12});   // blink shows as a bright background
  s.push_back({"y4", "[33;44m", "\xDB", 6, 1});
  return s;
}

// How far p lies from bg towards fg (0 to 1), or -1 when it is no mix of the two.
double Blend(QRgb p, QRgb fg, QRgb bg) {
  constexpr double kTolerance = 0.03;
  double lo = 2, hi = -2;
  for (int shift : {16, 8, 0}) {
    int from = (bg >> shift) & 0xFF, to = (fg >> shift) & 0xFF, got = (p >> shift) & 0xFF;
    if (from == to) {
      if (std::abs(got - from) > 2) return -1;
      continue;
    }
    double a = double(got - from) / (to - from);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  if (hi < lo) return 0;   // fg and bg are the same colour
  if (lo < -kTolerance || hi > 1 + kTolerance || hi - lo > kTolerance) return -1;
  return std::clamp((lo + hi) / 2, 0.0, 1.0);
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (;;) {
    size_t e = text.find("\r\n", at);
    rows.push_back(text.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) return rows;
    at = e + 2;
  }
}

// Row and column of the first cell after the text, or -1, -1.
std::pair<int, int> Find(const std::vector<std::string>& rows, const std::string& what) {
  for (size_t r = 0; r < rows.size(); ++r)
    if (size_t c = rows[r].find(what); c != std::string::npos) return {int(r), int(c + what.size())};
  return {-1, -1};
}

class ShownTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start({}, &why)) GTEST_SKIP() << why;
    char tmpl[] = "/tmp/tarnwick-listing-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    listing_ = tmpl;
    ASSERT_EQ(mkdir((listing_ + "/adir").c_str(), 0755), 0);
    std::ofstream(listing_ + "/plain.txt") << "text\n";
    std::ofstream(listing_ + "/run.sh") << "#!/bin/sh\n";
    ASSERT_EQ(chmod((listing_ + "/run.sh").c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!listing_.empty()) {
      std::string cmd = "rm -rf '" + listing_ + "'";
      if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
  }

  // The program on the line: the samples, then the listing in the colours ls
  // uses by default, then it waits to be hung up.
  std::string Program() const {
    std::string out = "\033[0m";
    std::vector<Sample> samples = Samples();
    for (size_t i = 0; i < samples.size(); ++i) {
      const Sample& s = samples[i];
      out += s.label + Esc(s.sgr) + s.cells + Esc("[0m") + " ";
      if (i % 6 == 5) out += "\n";
    }
    out += "\n" + Esc("(0") + "lqqqk" + Esc("(B") + "\n";
    std::string script = "printf '";
    for (char c : out) {
      char oct[8];
      snprintf(oct, sizeof oct, "\\%03o", static_cast<unsigned char>(c));
      script += oct;
    }
    script += "'\nunset LS_COLORS\nls -1 --color=always '" + listing_ + "'\nexec sleep 60\n";
    return script;
  }

  // The window's picture, from the X server.
  QImage Capture() const {
    std::string file = listing_ + "/window.png";
    std::string cmd = "DISPLAY=" + display_.name() + " import -window VixComm png:'" + file + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    QImage img(QString::fromStdString(file));
    return img.convertToFormat(QImage::Format_RGB32);
  }

  tt::Xvfb display_;
  std::string listing_;
};

TEST_F(ShownTerminal, ColouredOutputAndListingShowThePaletteInTheirCells) {
  tt::WinDir windir;
  windir.Write("line.sh", Program());
  windir.MapPort(1, "pty:/bin/sh " + windir.path() + "/line.sh");
  tt::Tstcon::Options options;
  options.flags = {"--show"};
  options.env["DISPLAY"] = display_.name();
  options.env["QT_QPA_PLATFORM"] = "xcb";
  options.env["TARNWICK_WINDIR"] = windir.path();
  tt::Tstcon con(options);
  for (const char* line : {"set ForeColor 7", "set BackColor 0", "set Emulation 4", "set AutoProcess 3",
                           "set AutoSize true", "set CommPort 1", "set PortOpen true"})
    ASSERT_EQ(con.Cmd(line), "ok") << line;

  std::vector<std::string> rows;
  for (int i = 0; i < 100 && Find(rows, "run.sh").first < 0; ++i) {
    ASSERT_EQ(con.Cmd("wait 100"), "ok");
    rows = Rows(con.GetString("Text"));
  }
  ASSERT_GE(Find(rows, "run.sh").first, 0) << con.GetString("Text");
  ASSERT_EQ(con.Cmd("wait 300"), "ok");   // shown on the display

  QImage img = Capture();
  ASSERT_FALSE(img.isNull());
  const int cw = img.width() / 80, ch = img.height() / 25;
  ASSERT_EQ(img.width(), 80 * cw) << "the window is the 80 x 25 screen";
  ASSERT_EQ(img.height(), 25 * ch);
  ASSERT_GE(cw, 6);

  auto cellPixels = [&](int row, int col) {
    std::vector<QRgb> px;
    for (int y = row * ch; y < (row + 1) * ch; ++y)
      for (int x = col * cw; x < (col + 1) * cw; ++x) px.push_back(img.pixel(x, y) & 0xFFFFFF);
    return px;
  };
  auto rgb = [](QRgb c) {
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
  };

  for (const Sample& s : Samples()) {
    auto [row, col] = Find(rows, s.label);
    ASSERT_GE(row, 0) << s.label;
    const QRgb want = (s.fg >= 0 ? kPalette[s.fg] : kPalette[s.bg]) & 0xFFFFFF;
    for (size_t i = 0; i < s.cells.size(); ++i)
      for (QRgb p : cellPixels(row, col + int(i)))
        ASSERT_EQ(rgb(p), rgb(want)) << s.label << " cell " << i << " at row " << row << " column " << col + int(i);
  }

  // The listing: a directory in bright blue, an executable in bright green, a
  // plain file in the normal colour, all on the normal background. Glyphs are
  // smoothed, so each pixel of a cell must lie between the background and the
  // text colour, and some must be near the text colour.
  struct Name {
    const char* text;
    int fg;
  };
  for (const Name& n : {Name{"adir", 9}, Name{"run.sh", 10}, Name{"plain.txt", 7}}) {
    auto [row, end] = Find(rows, n.text);
    ASSERT_GE(row, 0) << n.text;
    int col = end - int(strlen(n.text));
    ASSERT_EQ(col, 0) << n.text;
    for (int i = 0; i < int(strlen(n.text)); ++i) {
      double strongest = 0;
      for (QRgb p : cellPixels(row, col + i)) {
        double a = Blend(p, kPalette[n.fg], kPalette[0]);
        ASSERT_GE(a, 0) << n.text << " cell " << i << ": " << rgb(p) << " is no shade of colour " << n.fg;
        strongest = std::max(strongest, a);
      }
      EXPECT_GE(strongest, 0.6) << n.text << " cell " << i << " shows no glyph";
    }
  }

  // A line of special graphics joins up across its cells: l q q q k is drawn
  // as the OEM corners and horizontal lines.
  auto [row, after] = Find(rows, "\xDA\xC4\xC4\xC4\xBF");
  ASSERT_EQ(after, 5) << "the special-graphics line";
  bool joined = false;
  for (int y = row * ch; y < (row + 1) * ch && !joined; ++y) {
    joined = true;
    for (int x = 1 * cw; x < 4 * cw; ++x) joined = joined && (img.pixel(x, y) & 0xFFFFFF) == (kPalette[7] & 0xFFFFFF);
  }
  EXPECT_TRUE(joined) << "no pixel row of q q q is lit from edge to edge";
}

}   // namespace
