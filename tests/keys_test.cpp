// Keys and typed characters as the remote end of the line receives them: COM1 is a
// pseudo-terminal whose master the test reads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

namespace {

// A terminal whose COM1 is the slave of a pseudo-terminal pair.
class Line {
 public:
  Line() : t_(Options(dir_, pty_)) {}
  tt::Tstcon& t() { return t_; }
  tt::PtyPair& pty() { return pty_; }
  void Open() { ASSERT_EQ(t_.Set("PortOpen", "true"), "ok"); }

 private:
  static tt::Tstcon::Options Options(tt::WinDir& dir, tt::PtyPair& pty) {
    dir.MapPort(1, pty.slavePath());
    tt::Tstcon::Options o;
    o.env["TARNWICK_WINDIR"] = dir.path();
    return o;
  }
  tt::WinDir dir_;
  tt::PtyPair pty_;
  tt::Tstcon t_;
};

const std::vector<std::string> kTyping = {
    "key up", "key down", "key right", "key left", "key delete", "key f1",  "key f2",
    "key f3", "key f4",   "key home",  "key f5",   "key pgup",   "char 97", "char 13",
    "key up",   // the last key arrives in every case and marks the end
};

const std::string kVt100Keys = "\x1b[A\x1b[B\x1b[C\x1b[D\xff\x1bOP\x1bOQ\x1bOR\x1bOS";
const std::string kPlainKeys = std::string("\0H\0P\0M\0K", 8);
const std::string kVt100Up = "\x1b[A";
const std::string kPlainUp = std::string("\0H", 2);

struct KeyCase {
  int keyTranslation, emulation, autoProcess;
  std::string sent;
};

class KeyTranslation : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslation, SendsTheTableSequences) {
  const KeyCase& c = GetParam();
  Line line;
  tt::Tstcon& t = line.t();
  ASSERT_EQ(t.Set("Emulation", std::to_string(c.emulation)), "ok");
  ASSERT_EQ(t.Set("KeyTranslation", std::to_string(c.keyTranslation)), "ok");
  ASSERT_EQ(t.Set("AutoProcess", std::to_string(c.autoProcess)), "ok");
  line.Open();
  for (const std::string& k : kTyping) ASSERT_EQ(t.Cmd(k), "ok") << k;
  std::string got = line.pty().Read(c.sent.size());
  got += line.pty().Drain(100);
  EXPECT_EQ(tt::Quote(got), tt::Quote(c.sent));
}

// VT100 sequences only with KeyTranslation 2, Emulation 4 and keyboard processing
// (AutoProcess 2 or 3); otherwise the arrows send their two bytes whatever the rest,
// and typed characters go out only with keyboard processing.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslation,
    ::testing::Values(KeyCase{2, 4, 2, kVt100Keys + "a\r" + kVt100Up}, KeyCase{2, 4, 3, kVt100Keys + "a\r" + kVt100Up},
                      KeyCase{2, 2, 2, kPlainKeys + "a\r" + kPlainUp}, KeyCase{2, 3, 2, kPlainKeys + "a\r" + kPlainUp},
                      KeyCase{2, 1, 3, kPlainKeys + "a\r" + kPlainUp}, KeyCase{1, 4, 2, kPlainKeys + "a\r" + kPlainUp},
                      KeyCase{0, 4, 3, kPlainKeys + "a\r" + kPlainUp}, KeyCase{2, 4, 0, kPlainKeys + kPlainUp},
                      KeyCase{2, 4, 1, kPlainKeys + kPlainUp}, KeyCase{0, 1, 0, kPlainKeys + kPlainUp}),
    [](const auto& tested) {
      const KeyCase& c = tested.param;
      return "Translation" + std::to_string(c.keyTranslation) + "Emulation" + std::to_string(c.emulation) +
             "AutoProcess" + std::to_string(c.autoProcess);
    });

// The first row of the view's text, e.g. "K2".
std::string TopRow(tt::Tstcon& t) {
  for (const std::string& l : t.Paint())
    if (l.rfind("text ", 0) == 0) return l.substr(l.find('"') + 1, 2);
  return "<nothing drawn>";
}

struct EscapeCase {
  int autoScroll;
  const char* topAfterEscape;
};

class EscapeInScrollback : public ::testing::TestWithParam<EscapeCase> {};

// K0 and K1 have scrolled off a 3-row screen; the view is one row up, on K1.
TEST_P(EscapeInScrollback, IsNotSentAndBringsTheViewBack) {
  Line line;
  tt::Tstcon& t = line.t();
  ASSERT_EQ(t.Set("Emulation", "1"), "ok");
  ASSERT_EQ(t.Set("Columns", "10"), "ok");
  ASSERT_EQ(t.Set("Rows", "3"), "ok");
  ASSERT_EQ(t.Set("ScrollRows", "5"), "ok");
  ASSERT_EQ(t.Set("AutoSize", "true"), "ok");
  ASSERT_EQ(t.Set("AutoProcess", "2"), "ok");
  ASSERT_EQ(t.SetText("Disp", "K0\r\nK1\r\nK2\r\nK3\r\nK4"), "ok");
  ASSERT_EQ(t.Set("AutoScroll", std::to_string(GetParam().autoScroll)), "ok");
  line.Open();
  ASSERT_EQ(t.Cmd("msg 0x115 0 0").substr(0, 2), "= ");
  ASSERT_EQ(TopRow(t), "K1");
  ASSERT_EQ(t.Cmd("char 27"), "ok");
  EXPECT_EQ(TopRow(t), GetParam().topAfterEscape);
  ASSERT_EQ(t.Cmd("char 120"), "ok");
  std::string got = line.pty().Read(1);
  got += line.pty().Drain(100);
  EXPECT_EQ(tt::Quote(got), "\"x\"");
}

// Without AutoScroll the view stays where it is; the ESC is swallowed all the same.
INSTANTIATE_TEST_SUITE_P(Keys, EscapeInScrollback, ::testing::Values(EscapeCase{1, "K2"}, EscapeCase{0, "K1"}),
                         [](const auto& tested) { return "AutoScroll" + std::to_string(tested.param.autoScroll); });

TEST(Escape, WithTheViewOnTheScreenIsSent) {
  Line line;
  tt::Tstcon& t = line.t();
  ASSERT_EQ(t.Set("Emulation", "1"), "ok");
  ASSERT_EQ(t.Set("AutoProcess", "3"), "ok");
  line.Open();
  ASSERT_EQ(t.Cmd("char 27"), "ok");
  EXPECT_EQ(tt::Quote(line.pty().Read(1)), "\"\\x1b\"");
}

TEST(Echo, TypedBytesShowAlsoWithThePortClosedButAreNotQueued) {
  Line line;
  tt::Tstcon& t = line.t();
  ASSERT_EQ(t.Set("Emulation", "1"), "ok");
  ASSERT_EQ(t.Set("AutoProcess", "2"), "ok");
  ASSERT_EQ(t.Set("Echo", "true"), "ok");
  ASSERT_EQ(t.Cmd("char 104"), "ok");   // h, port closed
  line.Open();
  ASSERT_EQ(t.Cmd("char 105"), "ok");   // i
  EXPECT_EQ(tt::Quote(line.pty().Read(1) + line.pty().Drain(100)), "\"i\"");
  EXPECT_EQ(t.GetString("Text").substr(0, 4), "hi\r\n");
}

}   // namespace
