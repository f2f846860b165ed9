// The VT220 emulation against libvterm on recordings of real programs
// (tests/recordings, made on a pty by scripts/record-terminal): both are fed the
// same bytes in the automatic loop's 256-byte chunks and compared cell by cell at
// several points of each recording and at its end: the character each cell shows
// (in the font's code page), the cursor, and the attribute byte the cell's
// rendition gives (colours, bold and underline as bright, blink, reverse).
#include <vterm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control_fixture.h"
#include "vt220.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kChunk = 256;
constexpr size_t kCheckEvery = 8;   // chunks between comparisons
constexpr uint8_t kNormal = 0x07;   // ForeColor 7, BackColor 0

struct Recording {
  std::string name, term;
  int rows = 0, cols = 0;
  std::string bytes;
};

fs::path RecordingsDir() { return fs::path(TARNWICK_SOURCE_DIR) / "tests" / "recordings"; }

Recording Load(const std::string& name) {
  Recording rec;
  std::ifstream in(RecordingsDir() / (name + ".rec"), std::ios::binary);
  std::string header;
  std::getline(in, header);
  std::istringstream(header) >> rec.rows >> rec.cols >> rec.term >> rec.name;
  rec.bytes.assign(std::istreambuf_iterator<char>(in), {});
  return rec;
}

std::vector<std::string> RecordingNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(RecordingsDir()))
    if (e.path().extension() == ".rec") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

int8_t ColourOf(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return int8_t(vt220::Colour256(c.indexed.idx));
  return int8_t(vt220::NearestColour(c.rgb.red, c.rgb.green, c.rgb.blue));
}

// What the control should hold for a libvterm cell.
uint8_t ExpectedChar(const VTermScreenCell& cell) {
  const uint32_t ch = cell.chars[0];
  return ch == 0 || ch == uint32_t(-1) ? ' ' : vt220::ToFontCode(ch, true);
}

// libvterm shows a byte that starts no UTF-8 sequence as U+FFFD; the control keeps
// the byte itself, so that text of a Latin-1 remote stays readable.
bool SameChar(const VTermScreenCell& cell, uint8_t want, uint8_t got) {
  return want == got || (cell.chars[0] == 0xFFFD && got >= 0x80);
}

// libvterm loses a UTF-8 sequence split between two writes, so it is given its
// chunks cut before a sequence that would not end in them; the control gets the
// chunks as they are.
size_t WholeCharacters(const std::string& bytes, size_t from, size_t n) {
  size_t end = from + n;
  if (end >= bytes.size()) return bytes.size() - from;
  size_t lead = end;
  while (lead > from && lead > end - 4 && (uint8_t(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == from || lead <= end - 4) return n;
  const uint8_t b = uint8_t(bytes[lead - 1]);
  const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return length > end - (lead - 1) ? lead - 1 - from : n;
}

uint8_t ExpectedAttr(const VTermScreenCell& cell) {
  vt220::Pen pen;
  pen.fg = ColourOf(cell.fg, true);
  pen.bg = ColourOf(cell.bg, false);
  pen.bold = cell.attrs.bold;
  pen.underline = cell.attrs.underline != 0;
  pen.blink = cell.attrs.blink;
  pen.reverse = cell.attrs.reverse;
  return vt220::Compose(pen, kNormal, false);
}

class Vt220Diff : public ctest::ControlTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void TearDown() override {
    if (vt) vterm_free(vt);
    ctest::ControlTest::TearDown();
  }

  void Start(const Recording& rec) {
    ASSERT_EQ(Set("Emulation", kEmulationVt220), 0);
    ASSERT_EQ(Set("BackColor", 0), 0);
    ASSERT_EQ(Set("ForeColor", 7), 0);
    ASSERT_EQ(Set("Columns", rec.cols), 0);
    ASSERT_EQ(Set("Rows", rec.rows), 0);
    ASSERT_EQ(rec.rows, rec_()->Rows);
    ASSERT_EQ(rec.cols, rec_()->Columns);
    // A new control's screen holds the creation attribute; libvterm's the normal one.
    FillCells(ctl(), 0, rec.rows * rec.cols, kNormal);
    vt = vterm_new(rec.rows, rec.cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
  }
  ControlRecord* rec_() const { return rec(); }

  // The first difference as text, empty when the screens agree.
  std::string Compare(const Recording& rec, size_t at) {
    const ControlRecord* r = rec_();
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    std::ostringstream out;
    for (int row = 0; row < rec.rows; ++row) {
      bool rightHalf = false;
      uint8_t leftAttr = 0;
      for (int col = 0; col < rec.cols; ++col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
        const uint8_t wantChar = rightHalf ? ' ' : ExpectedChar(cell);
        const uint8_t gotChar = r->screenChars[row * rec.cols + col];
        // The right half of a double-width character shows the rendition of its left
        // half (libvterm keeps no rendition of its own there).
        const uint8_t wantAttr = rightHalf ? leftAttr : ExpectedAttr(cell);
        const uint8_t gotAttr = r->screenAttrs[row * rec.cols + col];
        rightHalf = cell.width == 2;
        leftAttr = wantAttr;
        // A blank shows only its background.
        const uint8_t shown = wantChar == ' ' && gotChar == ' ' ? 0xF0 : 0xFF;
        if (SameChar(cell, wantChar, gotChar) && (wantAttr & shown) == (gotAttr & shown)) continue;
        out << rec.name << " after " << at << " bytes: row " << row << " column " << col << ": expected '"
            << char(wantChar) << "' (0x" << std::hex << int(wantChar) << ", U+" << cell.chars[0] << ") attr 0x"
            << int(wantAttr) << ", got '" << char(gotChar) << "' (0x" << int(gotChar) << ") attr 0x" << int(gotAttr)
            << std::dec << "\n  expected row: " << ExpectedRow(rec, row) << "\n  got row:      "
            << std::string(reinterpret_cast<const char*>(r->screenChars + row * rec.cols), size_t(rec.cols));
        return out.str();
      }
    }
    if (cursor.row != r->cursorRow || cursor.col != r->cursorCol)
      out << rec.name << " after " << at << " bytes: cursor expected at " << cursor.row << "," << cursor.col
          << ", got " << r->cursorRow << "," << r->cursorCol;
    return out.str();
  }

  std::string ExpectedRow(const Recording& rec, int row) {
    std::string s;
    for (int col = 0; col < rec.cols; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      s += char(ExpectedChar(cell));
    }
    return s;
  }

  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
};

TEST_P(Vt220Diff, ScreensAgreeWithLibvterm) {
  const Recording recording = Load(GetParam());
  ASSERT_GT(recording.rows, 0) << GetParam();
  ASSERT_FALSE(recording.bytes.empty());
  Start(recording);
  const auto* bytes = reinterpret_cast<const uint8_t*>(recording.bytes.data());
  const size_t size = recording.bytes.size();
  size_t theirs = 0;   // bytes given to libvterm
  for (size_t at = 0, chunk = 0; at < size; at += kChunk, ++chunk) {
    const size_t n = std::min(kChunk, size - at);
    WriteDisplay(ctl(), bytes + at, uint16_t(n));
    const size_t k = WholeCharacters(recording.bytes, theirs, at + n - theirs);
    vterm_input_write(vt, recording.bytes.data() + theirs, k);
    theirs += k;
    // Compared only where both have had the same bytes.
    if ((chunk % kCheckEvery == kCheckEvery - 1 && theirs == at + n) || at + n == size) {
      const std::string diff = Compare(recording, at + n);
      ASSERT_EQ(diff, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Vt220Diff, ::testing::ValuesIn(RecordingNames()),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
