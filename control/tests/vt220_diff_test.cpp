// The VT220 emulation against libvterm on recordings of real programs
// (tests/recordings, made on a pty by scripts/record-terminal): both are fed the
// same bytes in the automatic loop's 256-byte chunks and compared cell by cell at
// several points of each recording and at its end: the character each cell shows
// (in the font's code page), the cursor, and the attribute byte the cell's
// rendition gives (colours, bold and underline as bright, blink, reverse).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "control/terminal/render.h"
#include "control/terminal/screen.h"
#include "control/tests/control_fixture.h"
#include "control/tests/vt220_vterm.h"
#include "platform/win/winhooks.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kChunk = 256;
constexpr size_t kCheckEvery = 8;   // chunks between comparisons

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

class Vt220Diff : public ctest::ControlTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void Start(const Recording& recording) {
    ASSERT_EQ(Set("Emulation", kEmulationVt220), 0);
    ASSERT_EQ(Set("BackColor", 0), 0);
    ASSERT_EQ(Set("ForeColor", 7), 0);
    ASSERT_EQ(Set("Columns", recording.cols), 0);
    ASSERT_EQ(Set("Rows", recording.rows), 0);
    ASSERT_EQ(recording.rows, rec()->Rows);
    ASSERT_EQ(recording.cols, rec()->Columns);
    // A new control's screen holds the creation attribute; libvterm's the normal one.
    FillCells(ctl(), 0, recording.rows * recording.cols, vtcmp::kNormal);
    mirror = std::make_unique<vtcmp::Mirror>(recording.rows, recording.cols);
  }

  std::unique_ptr<vtcmp::Mirror> mirror;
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
    mirror->Write(recording.bytes.data() + theirs, k);
    theirs += k;
    // Compared only where both have had the same bytes.
    if ((chunk % kCheckEvery == kCheckEvery - 1 && theirs == at + n) || at + n == size) {
      const std::string diff = mirror->Compare(rec(), recording.name + " after " + std::to_string(at + n) + " bytes");
      ASSERT_EQ(diff, "");
    }
  }
}

TEST_P(Vt220Diff, WhatIsDrawnIsTheScreen) {
  const Recording recording = Load(GetParam());
  ASSERT_GT(recording.rows, 0) << GetParam();
  Start(recording);
  // The window shows the whole screen.
  constexpr int kTwipsPerPixel = 15;
  ASSERT_EQ(Set("Width", recording.cols * 8 * kTwipsPerPixel), 0);
  ASSERT_EQ(Set("Height", recording.rows * 16 * kTwipsPerPixel), 0);
  ASSERT_EQ(rec()->viewTop, 0);
  ASSERT_GE(rec()->pageRows, recording.rows);
  vtcmp::DrawnScreen drawn(recording.rows, recording.cols);
  win::ClearOps(window());
  HDC dc = GetDC(window());
  PaintRows(ctl(), dc, 0, int16_t(recording.rows));
  ReleaseDC(window(), dc);
  const auto* bytes = reinterpret_cast<const uint8_t*>(recording.bytes.data());
  const size_t size = recording.bytes.size();
  for (size_t at = 0; at < size; at += kChunk) {
    const size_t n = std::min(kChunk, size - at);
    WriteDisplay(ctl(), bytes + at, uint16_t(n));
    win::Surface* surface = win::WindowSurface(window());
    ASSERT_NE(surface, nullptr);
    drawn.Replay(surface->ops, rec()->screenCells != nullptr);
    win::ClearOps(window());
    const std::string diff = drawn.Compare(rec(), recording.name + " after " + std::to_string(at + n) + " bytes");
    ASSERT_EQ(diff, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Vt220Diff, ::testing::ValuesIn(RecordingNames()), [](const auto& tested) {
  std::string n = tested.param;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

}   // namespace
