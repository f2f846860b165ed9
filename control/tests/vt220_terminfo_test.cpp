// The terminal type tarnwick against the emulation it describes: every output
// capability of the compiled entry, as tput makes it, does to the screen what it
// does to libvterm's, and does something the emulation keeps (so a capability the
// emulation would drop cannot stand in the entry). The keys are checked where the
// line is (tests/vt220_line_test.cpp).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "control/terminal/cells.h"
#include "control/terminal/screen.h"
#include "control/tests/control_fixture.h"
#include "control/tests/vt220_vterm.h"

namespace {

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

std::string TerminfoDirs() {
  const char* build = std::getenv("TARNWICK_BUILD");
  return std::string(build ? build : ".") + "/share/tarnwick/terminfo";
}

// The entry's string capabilities by name.
std::set<std::string> StringCapabilities() {
  std::set<std::string> names;
  std::istringstream lines(Run("TERMINFO_DIRS=" + TerminfoDirs() + " infocmp -1 -x tarnwick 2>/dev/null"));
  for (std::string l; std::getline(lines, l);) {
    if (l.empty() || l[0] != '\t') continue;
    const size_t eq = l.find('=');
    if (eq != std::string::npos) names.insert(l.substr(1, eq - 1));
  }
  return names;
}

std::string Tput(const std::string& args) {
  return Run("TERMINFO_DIRS=" + TerminfoDirs() + " tput -T tarnwick " + args + " 2>/dev/null");
}

// How each capability is tried: its parameters, and what comes first so that it
// has something to undo (an "off" after its "on").
struct Trial {
  std::string args, before;
};
const std::map<std::string, Trial> kTrials = {
    {"cub", {"2", ""}},
    {"cud", {"2", ""}},
    {"cuf", {"2", ""}},
    {"cuu", {"2", ""}},
    {"cup", {"1 4", ""}},
    {"csr", {"1 3", ""}},
    {"dch", {"2", ""}},
    {"dl", {"2", ""}},
    {"ech", {"2", ""}},
    {"hpa", {"5", ""}},
    {"vpa", {"3", ""}},
    {"ich", {"2", ""}},
    {"il", {"2", ""}},
    {"indn", {"2", ""}},
    {"rin", {"2", ""}},
    {"rep", {"65 3", ""}},
    {"setaf", {"9", ""}},
    {"setab", {"4", ""}},
    {"sgr", {"1 1 0 1 0 1 0 0 1", ""}},
    {"op", {"", "\x1b[31;44m"}},
    {"sgr0", {"", "\x1b[1;4m"}},
    {"rmso", {"", "\x1b[7m"}},
    {"rmul", {"", "\x1b[4m"}},
    {"ritm", {"", "\x1b[3m"}},
    {"rmxx", {"", "\x1b[9m"}},
    {"rmacs", {"", "\x1b(0"}},
    {"rmir", {"", "\x1b[4h"}},
    {"rmkx", {"", "\x1b[?1h\x1b="}},
    {"cnorm", {"", "\x1b[?25l"}},
    {"smam", {"", "\x1b[?7l"}},
    {"rmcup", {"", "\x1b[?1049h"}},
    {"BD", {"", "\x1b[?2004h"}},
    {"rc",
     {"",
      "\x1b"
      "7\x1b[5;5H"}},
    {"rs1", {"", "\x1b[1m"}},
    {"rs2", {"", "\x1b[1;4m\x1b[4h"}},
    {"XM", {"1", ""}},
    {"xm", {"0 1 2 1", ""}},
};
// Capabilities with nothing to keep: the bell, the flash that turns the screen and
// back, the answers' formats, and what the terminal sends rather than receives.
// Inserting and deleting lines takes the cursor to the first column, as DEC's
// terminals do; libvterm leaves it where it was.
const std::set<std::string> kToFirstColumn = {"il", "il1", "dl", "dl1"};
const std::set<std::string> kLeaveNothing = {"bel", "flash", "u6", "u7", "u8", "u9", "PS", "PE", "acsc", "xm"};

class Vt220Terminfo : public ctest::ControlTest {
 protected:
  void SetUp() override {
    ctest::ControlTest::SetUp();
    ASSERT_EQ(Set("Emulation", kEmulationVt220), 0);
    ASSERT_EQ(Set("BackColor", 0), 0);
    ASSERT_EQ(Set("ForeColor", 7), 0);
    ASSERT_EQ(Set("Columns", 12), 0);
    ASSERT_EQ(Set("Rows", 6), 0);
  }
  void Out(const std::string& bytes) {
    WriteDisplay(ctl(), reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
    mirror->Write(bytes.data(), bytes.size());
  }
  // What the emulation keeps: the cells, the cursor, the modes and the pen.
  std::string Kept() const {
    const ControlRecord* r = rec();
    const vt220::State* s = r->vt220;
    const size_t cells = size_t(r->Rows) * size_t(r->Columns);
    std::ostringstream o;
    o.write(reinterpret_cast<const char*>(r->screenChars), std::streamsize(cells));
    o.write(reinterpret_cast<const char*>(r->screenAttrs), std::streamsize(cells));
    o.write(reinterpret_cast<const char*>(r->screenCells), std::streamsize(cells * sizeof(Cell)));
    o << r->cursorRow << ',' << r->cursorCol << ',' << r->currentAttr << ',' << vt220::PenFlags(s->pen) << ','
      << s->insert << s->autoWrap << s->origin << s->cursorKeys << s->keypad << s->bracketedPaste << s->caretHidden
      << s->screenReverse << s->mouseMode << s->mouseSgr << s->focusEvents << s->altActive << s->pendingWrap
      << int(s->g[0]) << int(s->g[1]) << int(s->gl) << ',' << s->top << ',' << s->bottom << ',' << s->saved.row << ','
      << s->saved.col << ',';
    for (uint8_t t : s->tabs) o << int(t);
    return o.str();
  }
  std::unique_ptr<vtcmp::Mirror> mirror;
};

TEST_F(Vt220Terminfo, EveryOutputCapabilityIsDoneAsLibvtermDoesIt) {
  const std::set<std::string> caps = StringCapabilities();
  ASSERT_GT(caps.size(), 50u) << "no compiled entry under " << TerminfoDirs();
  for (const std::string& cap : caps) {
    if (cap[0] == 'k') continue;   // keys
    SCOPED_TRACE(cap);
    const auto trial = kTrials.find(cap);
    const std::string bytes =
        Tput(cap + (trial != kTrials.end() && !trial->second.args.empty() ? " " + trial->second.args : ""));
    ASSERT_FALSE(bytes.empty());
    if (cap == "u6" || cap == "u8" || cap == "PS" || cap == "PE" || cap == "acsc" || cap == "xm") continue;
    // A screen of text, the cursor inside it, then what the capability undoes.
    mirror = std::make_unique<vtcmp::Mirror>(rec()->Rows, rec()->Columns);
    Out("\x1b"
        "c");
    FillCells(ctl(), 0, rec()->Rows * rec()->Columns, vtcmp::kNormal);
    Out("abcdefghijkl\r\nmnopqrstuvwx\r\n0123456789\x1b[2;3H");
    if (trial != kTrials.end()) Out(trial->second.before);
    const std::string before = Kept();
    Out(bytes);
    if (kToFirstColumn.count(cap)) mirror->Write("\r", 1);
    if (!kLeaveNothing.count(cap)) {
      EXPECT_NE(Kept(), before) << "the emulation keeps nothing of ";
    }
    EXPECT_EQ(mirror->Compare(rec(), cap), "");
  }
}

}   // namespace
