// Text written to Disp and Text and read back through Text, ScrollText and the
// cursor, driven through tstcon, with counted and NUL-terminated host strings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tstcon_driver.h"

namespace {

struct Step {
  std::string command, reply;
};

// The steps share one control, so each acts on the state the earlier ones left. A wrong reply is
// reported with its command and the remaining steps still run.
void Steps(tt::Tstcon& t, const std::vector<Step>& steps) {
  for (const Step& s : steps) EXPECT_EQ(t.Cmd(s.command), s.reply) << s.command;
}

std::string Text(tt::Tstcon& t, const std::string& name = "Text") { return t.GetString(name); }

// The parameter of the suite ends up here: true starts tstcon with an older host version, which
// gives NUL-terminated strings; false keeps the default, counted strings.
tt::Tstcon::Options Host(bool old) {
  tt::Tstcon::Options o;
  if (old) o.flags = {"--host-version", "0x0100"};
  return o;
}

class ScreenText : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    t = std::make_unique<tt::Tstcon>(Host(GetParam()));
    ASSERT_EQ(t->Set("Emulation", "1"), "ok");
  }
  tt::Tstcon& tc() { return *t; }
  std::unique_ptr<tt::Tstcon> t;
};

TEST_P(ScreenText, WrapCarriageReturnAndLineFeed) {
  Steps(tc(), {{"set Rows 3", "ok"},
               {"set Disp " + tt::Quote(std::string(80, 'x')), "ok"},
               {"get CursorRow", "= 2"},
               {"get CursorColumn", "= 1"},
               {"set Disp \"\\r\\nz\"", "ok"},
               {"get CursorRow", "= 3"},
               {"get CursorColumn", "= 2"}});
  EXPECT_EQ(Text(tc()), std::string(80, 'x') + "\r\n\r\nz\r\n");
  Steps(tc(), {{"set Disp \"\\rZ\\nq\"", "ok"}});
  // LF keeps the column; at the bottom it scrolls.
  EXPECT_EQ(Text(tc()), "\r\nZ\r\n q\r\n");
}

TEST_P(ScreenText, BackspaceTabAndBell) {
  Steps(tc(), {{"set Rows 2", "ok"}, {"set Disp \"ab\\x08c\\td\\x07\"", "ok"}});
  EXPECT_EQ(Text(tc()), "ac      d\r\n\r\n");
  Steps(tc(), {{"set Backspace 1", "ok"}, {"set Text \"xyz\\x08\\x08\"", "ok"}, {"get CursorColumn", "= 2"}});
  EXPECT_EQ(Text(tc()), "xyz\r\n\r\n");
  Steps(tc(), {{"set CursorColumn 78", "ok"},
               {"set Disp \"\\t\"", "ok"},
               {"get CursorColumn", "= 80"},
               {"set Disp \"\\t\"", "ok"},
               {"get CursorColumn", "= 80"}});
}

TEST_P(ScreenText, ScrollingAndFormFeedFillTheScrollback) {
  Steps(tc(), {{"set Rows 2", "ok"},
               {"set ScrollRows 3", "ok"},
               {"get ScrollText", "= \"\""},
               {"set Disp \"1\\r\\n2\\r\\n3\\r\\n4\"", "ok"}});
  EXPECT_EQ(Text(tc()), "3\r\n4\r\n");
  EXPECT_EQ(Text(tc(), "ScrollText"), "1\r\n2\r\n");
  Steps(tc(), {{"set Disp \"\\x0c\"", "ok"}, {"get CursorRow", "= 1"}, {"get CursorColumn", "= 1"}});
  EXPECT_EQ(Text(tc()), "\r\n\r\n");
  EXPECT_EQ(Text(tc(), "ScrollText"), "2\r\n3\r\n4\r\n");
  Steps(tc(), {{"set Text \"new\"", "ok"}});
  EXPECT_EQ(Text(tc()), "new\r\n\r\n");
  EXPECT_EQ(Text(tc(), "ScrollText"), "4\r\n\r\n\r\n");
}

TEST_P(ScreenText, EscapeIsACharacterUnderTty) {
  Steps(tc(), {{"set Rows 1", "ok"}, {"set Disp \"\\x1b[2J!\"", "ok"}});
  EXPECT_EQ(Text(tc()), "\x1b[2J!\r\n");
}

TEST_P(ScreenText, NulBytesAndEmptyStrings) {
  const bool old = GetParam();
  Steps(tc(), {{"set Rows 2", "ok"}, {"set Disp \"A\\x00B\"", "ok"}});
  // A counted string keeps the NUL and what follows; NUL-terminated text ends there.
  EXPECT_EQ(Text(tc()), old ? std::string("A\r\n\r\n") : std::string("A\0B\r\n\r\n", 7));
  Steps(tc(), {{"set Disp \"\"", "ok"},
               {"get CursorColumn", old ? "= 2" : "= 4"},
               {"set Text \"\"", "ok"},
               {"get CursorColumn", "= 1"}});
  EXPECT_EQ(Text(tc()), "\r\n\r\n");
  Steps(tc(), {{"set Text \"\\x00\\x00Z\"", "ok"}, {"get CursorColumn", old ? "= 1" : "= 4"}});
  EXPECT_EQ(Text(tc()), old ? std::string("\r\n\r\n") : std::string("\0\0Z\r\n\r\n", 7));
}

// The longest string a host can hand over, through both properties that show text.
TEST_P(ScreenText, LongestStringIsShownWhole) {
  std::string text(65535 - 5, 'a');
  text += "\r\nEND";
  const std::string shown = std::string(10, 'a') + "\r\nEND\r\n";   // 65530 = 819 x 80 + 10
  ASSERT_EQ(tc().Set("Rows", "2"), "ok");
  for (const char* property : {"Disp", "Text"}) {
    SCOPED_TRACE(property);
    // Disp continues at the cursor, so the screen is emptied first to make the run of a's start in
    // column 1.
    ASSERT_EQ(tc().SetText("Text", ""), "ok");
    EXPECT_EQ(tc().SetText(property, text), "ok");
    EXPECT_EQ(Text(tc()), shown);
    // One byte more cannot travel as one string: refused, nothing shown or cleared.
    EXPECT_EQ(tc().SetText(property, std::string(65536, 'b')), "! 7");
    EXPECT_EQ(Text(tc()), shown);
  }
}

TEST_P(ScreenText, ScreenTextLongerThanACountedString) {
  Steps(tc(), {{"set Columns 200", "ok"},
               {"set Rows 327", "ok"},
               {"set Disp " + tt::Quote(std::string(200 * 326, 'z')), "ok"}});
  if (GetParam()) {
    EXPECT_EQ(Text(tc()).size(), 326u * 202 + 2);
  } else {
    EXPECT_EQ(tc().Get("Text"), "! 7");
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ScreenText, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "NulTerminated" : "Counted"; });

}   // namespace
