// The VT220 emulation as the remote end of the line sees it: COM1 is a
// pseudo-terminal whose master the test reads. The keys are checked against the
// capabilities `infocmp` gives for vt220 (and for xterm where vt220 has none); the
// answers to status requests; and the TERM a pty: program is started with.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

namespace {

// Capabilities of a terminfo entry, their escapes undone.
std::map<std::string, std::string> Terminfo(const std::string& term) {
  std::map<std::string, std::string> caps;
  FILE* p = popen(("infocmp -1 -x " + term + " 2>/dev/null").c_str(), "r");
  if (!p) return caps;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    if (l.empty() || l[0] != '\t') continue;
    const size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    std::string value;
    size_t i = eq + 1;
    for (; i < l.size() && l[i] != ','; ++i) {
      char ch = l[i];
      if (ch == '^' && i + 1 < l.size()) {
        value += char(l[++i] & 0x1F);
      } else if (ch == '\\' && i + 1 < l.size()) {
        const char e = l[++i];
        switch (e) {
          case 'E':
          case 'e':
            value += '\x1b';
            break;
          case 'n':
            value += '\n';
            break;
          case 'r':
            value += '\r';
            break;
          case 't':
            value += '\t';
            break;
          case 'b':
            value += '\b';
            break;
          case 's':
            value += ' ';
            break;
          default:
            value += e;
            break;   // \\ \, \^ \:
        }
      } else {
        value += ch;
      }
    }
    caps[l.substr(1, eq - 1)] = value;
  }
  pclose(p);
  return caps;
}

class Line {
 public:
  explicit Line(const std::string& port = "") : t_(Options(dir_, pty_, port)) {}
  tt::Tstcon& t() { return t_; }
  tt::PtyPair& pty() { return pty_; }
  tt::WinDir& dir() { return dir_; }
  void Open() { ASSERT_EQ(t_.Set("PortOpen", "true"), "ok"); }

 private:
  static tt::Tstcon::Options Options(tt::WinDir& dir, tt::PtyPair& pty, const std::string& port) {
    dir.MapPort(1, port.empty() ? pty.slavePath() : port);
    tt::Tstcon::Options o;
    o.env["TARNWICK_WINDIR"] = dir.path();
    o.env["TERM"] = "dumb";
    return o;
  }
  tt::WinDir dir_;
  tt::PtyPair pty_;
  tt::Tstcon t_;
};

void Vt220Keyboard(tt::Tstcon& t, int autoProcess = 2) {
  ASSERT_EQ(t.Set("Emulation", "5"), "ok");
  ASSERT_EQ(t.Set("KeyTranslation", "2"), "ok");
  ASSERT_EQ(t.Set("AutoProcess", std::to_string(autoProcess)), "ok");
}

struct Key {
  const char* name;   // as tstcon's key command takes it
  const char* term;
  const char* cap;
};

// Normal mode: the vt220 entry; F5, which the vt220 has not, as xterm sends it.
const Key kNormalKeys[] = {
    {"up", "vt220", "kcuu1"},     {"down", "vt220", "kcud1"},   {"right", "vt220", "kcuf1"}, {"left", "vt220", "kcub1"},
    {"insert", "vt220", "kich1"}, {"delete", "vt220", "kdch1"}, {"home", "vt220", "kfnd"},   {"end", "vt220", "kslt"},
    {"pgup", "vt220", "kpp"},     {"pgdn", "vt220", "knp"},     {"f1", "vt220", "kf1"},      {"f2", "vt220", "kf2"},
    {"f3", "vt220", "kf3"},       {"f4", "vt220", "kf4"},       {"f5", "xterm", "kf5"},      {"f6", "vt220", "kf6"},
    {"f7", "vt220", "kf7"},       {"f8", "vt220", "kf8"},       {"f9", "vt220", "kf9"},      {"f10", "vt220", "kf10"},
    {"f11", "vt220", "kf11"},     {"f12", "vt220", "kf12"},
};

// After ESC [ ? 1 h and ESC =: cursor and keypad keys in application mode, which
// xterm's entry describes (the vt220 entry has no keypad capabilities): the digits
// (0x60-0x69), then comma, minus, period, times, plus and divide. The keypad's
// Enter is Return with the extended-key flag, which tstcon's key command cannot give.
const Key kApplicationKeys[] = {
    {"up", "xterm", "kcuu1"},   {"down", "xterm", "kcud1"}, {"right", "xterm", "kcuf1"}, {"left", "xterm", "kcub1"},
    {"0x60", "xterm", "kpZRO"}, {"0x61", "xterm", "kc1"},   {"0x62", "xterm", "kc2"},    {"0x63", "xterm", "kc3"},
    {"0x64", "xterm", "kb1"},   {"0x65", "xterm", "kb2"},   {"0x66", "xterm", "kb3"},    {"0x67", "xterm", "ka1"},
    {"0x68", "xterm", "ka2"},   {"0x69", "xterm", "ka3"},   {"0x6c", "xterm", "kpCMA"},  {"0x6d", "xterm", "kpSUB"},
    {"0x6e", "xterm", "kpDOT"}, {"0x6a", "xterm", "kpMUL"}, {"0x6b", "xterm", "kpADD"},  {"0x6f", "xterm", "kpDIV"},
};

std::string Expected(const Key* keys, size_t n) {
  std::map<std::string, std::map<std::string, std::string>> entries;
  std::string want;
  for (size_t i = 0; i < n; ++i) {
    auto& caps = entries.try_emplace(keys[i].term, Terminfo(keys[i].term)).first->second;
    const auto found = caps.find(keys[i].cap);
    EXPECT_NE(found, caps.end()) << keys[i].term << " " << keys[i].cap;
    if (found != caps.end()) want += found->second;
  }
  return want;
}

TEST(Vt220Keys, NormalModeSendsTheTerminfoSequences) {
  const std::string want = Expected(kNormalKeys, std::size(kNormalKeys));
  ASSERT_FALSE(want.empty());
  Line line;
  Vt220Keyboard(line.t());
  line.Open();
  for (const Key& k : kNormalKeys) ASSERT_EQ(line.t().Cmd(std::string("key ") + k.name), "ok") << k.name;
  std::string got = line.pty().Read(want.size());
  got += line.pty().Drain(100);
  EXPECT_EQ(tt::Quote(got), tt::Quote(want));
}

TEST(Vt220Keys, ApplicationModesSendTheTerminfoSequences) {
  const std::string want = Expected(kApplicationKeys, std::size(kApplicationKeys));
  ASSERT_FALSE(want.empty());
  Line line;
  Vt220Keyboard(line.t());
  ASSERT_EQ(line.t().SetText("Disp", "\x1b[?1h\x1b="), "ok");
  line.Open();
  for (const Key& k : kApplicationKeys) ASSERT_EQ(line.t().Cmd(std::string("key ") + k.name), "ok") << k.name;
  // The digit a keypad key also types is not sent after its sequence.
  ASSERT_EQ(line.t().Cmd("key 0x60"), "ok");
  ASSERT_EQ(line.t().Cmd("char 48"), "ok");
  ASSERT_EQ(line.t().SetText("Disp", "\x1b[?1l\x1b>"), "ok");
  ASSERT_EQ(line.t().Cmd("key up"), "ok");
  ASSERT_EQ(line.t().Cmd("key 0x60"), "ok");
  ASSERT_EQ(line.t().Cmd("char 48"), "ok");
  const std::string more = "\x1bOp\x1b[A0";
  std::string got = line.pty().Read(want.size() + more.size());
  got += line.pty().Drain(100);
  EXPECT_EQ(tt::Quote(got), tt::Quote(want + more));
}

// Our own entry: each key it names is what the key sends, in the mode the entry
// puts the keyboard in (smkx: cursor keys and keypad in application mode); a key
// the emulation does not send cannot stand in the entry.
TEST(Vt220Keys, OurEntryNamesWhatTheKeysSend) {
  const char* build = std::getenv("TARNWICK_BUILD");
  ASSERT_NE(build, nullptr);
  setenv("TERMINFO_DIRS", (std::string(build) + "/share/tarnwick/terminfo").c_str(), 1);
  const std::map<std::string, std::string> caps = Terminfo("tarnwick");
  unsetenv("TERMINFO_DIRS");
  ASSERT_NE(caps.find("smkx"), caps.end());
  // tstcon's key command cannot give the extended flag of the keypad's Enter (kent);
  // kmous starts the mouse reports, checked with the mouse.
  const std::map<std::string, std::string> kKeyOf = {
      {"kbs", "backspace"}, {"kich1", "insert"}, {"kdch1", "delete"}, {"khome", "home"}, {"kend", "end"},
      {"kpp", "pgup"},      {"knp", "pgdn"},     {"kcuu1", "up"},     {"kcud1", "down"}, {"kcuf1", "right"},
      {"kcub1", "left"},    {"ka1", "0x67"},     {"ka3", "0x69"},     {"kb2", "0x65"},   {"kc1", "0x61"},
      {"kc3", "0x63"},      {"kf1", "f1"},       {"kf2", "f2"},       {"kf3", "f3"},     {"kf4", "f4"},
      {"kf5", "f5"},        {"kf6", "f6"},       {"kf7", "f7"},       {"kf8", "f8"},     {"kf9", "f9"},
      {"kf10", "f10"},      {"kf11", "f11"},     {"kf12", "f12"},
  };
  Line line;
  Vt220Keyboard(line.t());
  ASSERT_EQ(line.t().SetText("Disp", caps.at("smkx")), "ok");
  line.Open();
  std::string want;
  for (const auto& [cap, value] : caps) {
    if (cap[0] != 'k' || cap == "kent" || cap == "kmous") continue;   // kmous: the mouse tests below
    const auto key = kKeyOf.find(cap);
    ASSERT_NE(key, kKeyOf.end()) << cap << " names no key the emulation sends";
    ASSERT_EQ(line.t().Cmd("key " + key->second), "ok") << cap;
    if (cap == "kbs") {
      ASSERT_EQ(line.t().Cmd("char 8"), "ok");   // Backspace sends what it types
    }
    want += value;
  }
  std::string got = line.pty().Read(want.size());
  got += line.pty().Drain(100);
  EXPECT_EQ(tt::Quote(got), tt::Quote(want));
}

// The mouse while the program asked for it, as the line sees it: tstcon's mouse
// commands are the left button at client pixels (cells are 8 x 16, so 20,40 is
// row 3, column 3), and msg gives the wheel (0x020A, its turn in the word) and the
// right button (0x0204, 0x0205) with the point in the long parameter (0x280014 is
// 20,40 too).
struct MouseCase {
  const char* name;
  std::string modes;
  std::vector<std::string> commands;
  std::string sent;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class Vt220Mouse : public ::testing::TestWithParam<MouseCase> {};

TEST_P(Vt220Mouse, ReportsGoToTheLine) {
  Line line;
  Vt220Keyboard(line.t());
  ASSERT_EQ(line.t().SetText("Disp", GetParam().modes), "ok");
  line.Open();
  for (const std::string& command : GetParam().commands) line.t().Cmd(command);
  const std::string& want = GetParam().sent;
  std::string got = want.empty() ? "" : line.pty().Read(want.size());
  got += line.pty().Drain(100);
  EXPECT_EQ(tt::Quote(got), tt::Quote(want));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Vt220Mouse,
    ::testing::Values(
        MouseCase{"NormalPressAndRelease",
                  "\x1b[?1000h",
                  {"mouse down 20 40", "mouse move 30 40", "mouse up 30 40"},
                  "\x1b[M ##\x1b[M#$#"},
        MouseCase{"SgrDragReportsMotion",
                  "\x1b[?1002h\x1b[?1006h",
                  {"mouse down 20 40", "mouse move 22 40", "mouse move 30 40", "mouse up 30 40"},
                  "\x1b[<0;3;3M\x1b[<32;4;3M\x1b[<0;4;3m"},
        MouseCase{
            "AnyMotion", "\x1b[?1003;1006h", {"mouse move 20 40", "mouse move 20 56"}, "\x1b[<35;3;3M\x1b[<35;3;4M"},
        MouseCase{"PressOnly", "\x1b[?9h", {"mouse down 20 40", "mouse up 20 40"}, "\x1b[M ##"},
        MouseCase{
            "RightButtonAndWheel",
            "\x1b[?1000;1006h",
            {"msg 0x0204 2 0x280014", "msg 0x0205 0 0x280014", "msg 0x020A 120 0x280014", "msg 0x020A 0xFF88 0x280014"},
            "\x1b[<2;3;3M\x1b[<2;3;3m\x1b[<64;3;3M\x1b[<65;3;3M"},
        MouseCase{"ShiftKeepsTheSelection", "\x1b[?1000h", {"mouse down 20 40 shift", "mouse up 20 40 shift"}, ""},
        MouseCase{"TurnedOffAgain", "\x1b[?1000h\x1b[?1000l", {"mouse down 20 40", "mouse up 20 40"}, ""},
        MouseCase{"FocusEvents", "\x1b[?1004h", {"msg 8 0 0", "msg 7 0 0"}, "\x1b[O\x1b[I"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Without a program asking, the wheel is left to the scroll bar and a drag selects.
TEST(Vt220Mouse, WithoutReportsTheMouseIsLocal) {
  Line line;
  Vt220Keyboard(line.t());
  ASSERT_EQ(line.t().SetText("Disp", "hello world"), "ok");
  line.Open();
  EXPECT_EQ(line.t().Cmd("msg 0x020A 120 0x280014"), "= 0");
  ASSERT_EQ(line.t().Cmd("mouse down 0 0"), "ok");
  ASSERT_EQ(line.t().Cmd("mouse move 36 0"), "ok");
  ASSERT_EQ(line.t().Cmd("mouse up 36 0"), "ok");
  EXPECT_EQ(line.t().GetString("SelText"), "hello");
  ASSERT_EQ(line.t().SetText("Disp", "\x1b[?1000h"), "ok");
  EXPECT_EQ(line.t().Cmd("msg 0x020A 120 0x280014"), "= 1");
  EXPECT_EQ(tt::Quote(line.pty().Read(6) + line.pty().Drain(100)), tt::Quote("\x1b[M`##"));
}

// In new-line mode (ESC [ 20 h) Return sends CR LF, and the CR it also types is
// not sent again; out of it, Return is the typed CR alone.
TEST(Vt220Keys, ReturnSendsCrLfInNewLineMode) {
  Line line;
  Vt220Keyboard(line.t());
  line.Open();
  auto pressReturn = [&] {
    ASSERT_EQ(line.t().Cmd("key enter"), "ok");
    ASSERT_EQ(line.t().Cmd("char 13"), "ok");
  };
  ASSERT_EQ(line.t().SetText("Disp", "\x1b[20h"), "ok");
  pressReturn();
  ASSERT_EQ(line.t().SetText("Disp", "\x1b[20l"), "ok");
  pressReturn();
  EXPECT_EQ(tt::Quote(line.pty().Read(3) + line.pty().Drain(100)), tt::Quote("\r\n\r"));
}

// With another key translation the keys send what every other emulation sends.
TEST(Vt220Keys, OtherTranslationsSendThePlainBytes) {
  Line line;
  ASSERT_EQ(line.t().Set("Emulation", "5"), "ok");
  ASSERT_EQ(line.t().Set("KeyTranslation", "0"), "ok");
  ASSERT_EQ(line.t().Set("AutoProcess", "2"), "ok");
  line.Open();
  ASSERT_EQ(line.t().Cmd("key up"), "ok");
  ASSERT_EQ(line.t().Cmd("key f6"), "ok");
  ASSERT_EQ(line.t().Cmd("key left"), "ok");
  EXPECT_EQ(tt::Quote(line.pty().Read(4) + line.pty().Drain(100)), tt::Quote(std::string("\0H\0K", 4)));
}

struct AnswerCase {
  const char* name;
  std::string request;
  std::string answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Vt220Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Vt220Answers, GoBackOnTheLine) {
  Line line;
  ASSERT_EQ(line.t().Set("Emulation", "5"), "ok");
  line.Open();
  ASSERT_EQ(line.t().SetText("Disp", GetParam().request), "ok");
  const std::string& want = GetParam().answer;
  EXPECT_EQ(tt::Quote(line.pty().Read(want.size()) + line.pty().Drain(100)), tt::Quote(want));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Vt220Answers,
    ::testing::Values(
        AnswerCase{"PrimaryAttributes", "\x1b[c", "\x1b[?62;22c"},
        AnswerCase{"PrimaryAttributesByIdentify", "\x1bZ", "\x1b[?62;22c"},
        AnswerCase{"SecondaryAttributes", "\x1b[>c", "\x1b[>1;10;0c"}, AnswerCase{"StatusOk", "\x1b[5n", "\x1b[0n"},
        AnswerCase{"CursorPosition", "\x1b[5;7H\x1b[6n", "\x1b[5;7R"},
        AnswerCase{"CursorPositionInOriginMode", "\x1b[3;10r\x1b[?6h\x1b[2;4H\x1b[6n\x1b[?6n", "\x1b[2;4R\x1b[?2;4R"},
        AnswerCase{"CursorPositionAtThePendingWrap", "\x1b[1;75H" + std::string(6, 'x') + "\x1b[6n", "\x1b[1;80R"},
        AnswerCase{"PrinterAndKeyboard", "\x1b[?15n\x1b[?26n", "\x1b[?13n\x1b[?27;1n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A pty: program learns TERM=tarnwick under Emulation 5 (and finds the entry
// beside the program), unless the port entry sets
// its own through env; other emulations leave our environment's.
struct TermCase {
  const char* name;
  int emulation;
  const char* port;
  const char* shown;
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }

class Vt220Term : public ::testing::TestWithParam<TermCase> {};

TEST_P(Vt220Term, ReachesThePtyProgram) {
  Line line(GetParam().port);
  tt::Tstcon& t = line.t();
  ASSERT_EQ(t.Set("Emulation", std::to_string(GetParam().emulation)), "ok");
  ASSERT_EQ(t.Set("Rows", "30"), "ok");
  ASSERT_EQ(t.Set("AutoProcess", "1"), "ok");
  line.Open();
  std::string text;
  for (int i = 0; i < 100 && text.find(GetParam().shown) == std::string::npos; ++i) {
    t.Cmd("wait 50");
    text = t.GetString("Text");
  }
  EXPECT_NE(text.find(GetParam().shown), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Ports, Vt220Term,
                         ::testing::Values(TermCase{"Vt220ItsSize", 5, "pty:stty size", "30 80"},
                                           TermCase{"Vt220Term", 5, "pty:printenv TERM", "tarnwick"},
                                           TermCase{"OurEntryIsFound", 5, "pty:tput colors", "16"},
                                           TermCase{"PortEntryOverrides", 5,
                                                    "pty:env TERM=xterm-256color printenv TERM", "xterm-256color"},
                                           TermCase{"Vt100KeepsOurs", 4, "pty:printenv TERM", "dumb"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A program on a pty: that switches to 132 columns (DECCOLM, allowed in
// win.ini) is told its new width, as a resize tells it.
TEST(Vt220ColumnMode, ThePtyProgramLearnsItsNewWidth) {
  tt::WinDir scripts;
  scripts.Write("wide",
                "printf '\\033[?3h'\n"
                "i=0\n"
                "while [ \"$(stty size)\" = '30 80' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                "echo \"now $(stty size)\"\n"
                "sleep 30\n");
  Line line("pty:/bin/sh " + scripts.path() + "/wide");
  line.dir().Write("win.ini", line.dir().Read("win.ini") + "[VT220]\nColumnMode=1\n");
  tt::Tstcon& t = line.t();
  ASSERT_EQ(t.Set("Emulation", "5"), "ok");
  ASSERT_EQ(t.Set("Rows", "30"), "ok");
  ASSERT_EQ(t.Set("AutoProcess", "1"), "ok");
  line.Open();
  std::string text;
  for (int i = 0; i < 400 && text.find("now ") == std::string::npos; ++i) {
    t.Cmd("wait 50");
    text = t.GetString("Text");
  }
  EXPECT_NE(text.find("now 30 132"), std::string::npos) << text;
}

}   // namespace
