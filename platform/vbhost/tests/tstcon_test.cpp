// tstcon's language, run as a real process on the fake control library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/tstcon_driver.h"

namespace {

// Gives the tests a common starting point: the fake library's path from the FAKECTL_PATH macro,
// its class, and extra switches such as --design in flags.
tt::Tstcon::Options Fake(std::vector<std::string> flags = {}) {
  tt::Tstcon::Options o;
  o.library = FAKECTL_PATH;
  o.className = "FakeCtl";
  o.flags = std::move(flags);
  return o;
}

// One process runs the rows in order, each setting a property and reading it back. The get names
// vary in case to show that lookup ignores it. 0xFFFFFFFF comes back as -1 because numbers are
// signed 32-bit, and 1.6 stored in the integer Number reads 2.
TEST(Tstcon, ValueForms) {
  tt::Tstcon t(Fake());
  struct Case {
    const char* set;
    const char* get;
    const char* reply;
  } cases[] = {
      {"set Number 42", "get Number", "= 42"},
      {"set Number 0x10", "get number", "= 16"},
      {"set Number -5", "get NUMBER", "= -5"},
      {"set Number 0xFFFFFFFF", "get Number", "= -1"},
      {"set Number 1.6", "get Number", "= 2"},
      {"set Flag true", "get Flag", "= -1"},
      {"set Flag false", "get Flag", "= 0"},
      {"set FontSize 9.75", "get FontSize", "= 9.75"},
      {"set Label \"a b\\\"c\"", "get Label", "= \"a b\\\"c\""},
      {"set Label \"\"", "get Label", "= \"\""},
      {"set FontName \"Courier\"", "get FontName", "= \"Courier\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.Cmd(c.set), "ok") << c.set;
    // Both checks print the set command, since several rows share the same get and it would not
    // tell which row failed.
    EXPECT_EQ(t.Cmd(c.get), c.reply) << c.set;
  }
  EXPECT_EQ(t.Get("Mode"), "= 2");   // run mode
}

TEST(Tstcon, EveryByteSurvivesTheQuoting) {
  tt::Tstcon t(Fake());
  std::string bytes;
  // The counter is an int so that it can reach 256 and end the loop; an 8-bit counter would wrap
  // to 0.
  for (int b = 0; b < 256; ++b) bytes += char(b);
  ASSERT_EQ(t.SetText("Text", bytes), "ok");
  std::string reply = t.Get("Text");
  EXPECT_EQ(reply, "= " + tt::Quote(bytes));
  // Dropping the two characters of "= " leaves the quoted value alone.
  EXPECT_EQ(tt::Unquote(reply.substr(2)), bytes);
  // From here the expected escapes are spelled out by hand. The comparison with tt::Quote above
  // could not show a mistake that the helper and the program have in common.
  EXPECT_NE(reply.find("\\x00\\x01"), std::string::npos);
  EXPECT_NE(reply.find(" !\\\"#"), std::string::npos);
  EXPECT_NE(reply.find("\\t\\n\\x0b\\x0c\\r"), std::string::npos);
  EXPECT_NE(reply.find("[\\\\]"), std::string::npos);
  EXPECT_NE(reply.find("~\\x7f\\x80"), std::string::npos);
  EXPECT_NE(reply.find("\\xff\""), std::string::npos);
  // Uppercase hex is accepted on input.
  ASSERT_EQ(t.Set("Text", "\"\\xAB\\x0D\""), "ok");
  // Input case is not kept: \xAB is printed as \xab, and \x0D comes back under its short name \r.
  EXPECT_EQ(t.Get("Text"), "= \"\\xab\\r\"");
}

TEST(Tstcon, OldestHostVersionPassesNulTerminatedText) {
  tt::Tstcon t(Fake({"--host-version", "0x0100"}));
  // The explicit length 5 keeps the NUL and the "cd" after it in the string; without it the
  // literal would end at "ab".
  ASSERT_EQ(t.SetText("Text", std::string("ab\0cd", 5)), "ok");
  EXPECT_EQ(t.Get("Text"), "= \"ab\"");
}

// Rows answered with "!" are well-formed commands that the property access refuses, while rows
// answered with "?" never get that far. So a quoted "12" for Number is error 422, but 12abc,
// neither integer nor real, is a bad command.
TEST(Tstcon, ErrorsAndBadCommands) {
  tt::Tstcon t(Fake());
  struct Case {
    const char* command;
    const char* reply;   // a prefix
  } cases[] = {
      {"get Nope", "! 422"},
      {"set Nope 1", "! 422"},
      {"set Number \"12\"", "! 422"},
      {"set Label 5", "! 422"},
      {"set ReadOnly 1", "! 383"},
      {"get Fire", "! 394"},
      {"frobnicate", "? "},
      {"set Number", "? "},
      {"set Number 12abc", "? "},
      {"get", "? "},
      {"set Label \"open", "? "},
      {"set Label \"bad \\q\"", "? "},
      {"key nokey", "? "},
      {"mouse sideways 1 2", "? "},
      {"wait -1", "? "},
      {"msg 1 2", "? "},
  };
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  for (const Case& c : cases) EXPECT_EQ(t.Cmd(c.command).rfind(c.reply, 0), 0u) << c.command;
  EXPECT_EQ(t.Get("Number"), "= 0");   // nothing above changed it
}

TEST(Tstcon, DesignModeAllowsWritingReadOnlyProperties) {
  tt::Tstcon t(Fake({"--design"}));
  EXPECT_EQ(t.Get("Mode"), "= 1");
  // The same property refuses a write with "! 383" in run mode, as ErrorsAndBadCommands checks.
  EXPECT_EQ(t.Set("ReadOnly", "7"), "ok");
  EXPECT_EQ(t.Get("ReadOnly"), "= 7");
}

TEST(Tstcon, MessagesGoToTheControlWindow) {
  tt::Tstcon t(Fake());
  // The numeric replies fit wParam * 1000 + lParam: 3 and 4 give 3004, 0 and -7 give -7. The
  // message 1280 below is 0x500 in decimal.
  EXPECT_EQ(t.Cmd("msg 0x500 3 4"), "= 3004");
  EXPECT_EQ(t.Cmd("msg 1280 0 -7"), "= -7");
  EXPECT_EQ(t.Cmd("msg 0x501 0 \"hello\""), "= 5");
}

TEST(Tstcon, KeysCharactersAndMouse) {
  tt::Tstcon t(Fake());
  EXPECT_EQ(t.Cmd("key up shift"), "ok");
  // The code for up, 0x26, is reported in decimal as 38. Each reading of LastInput is expected to
  // hold only the input since the one before.
  EXPECT_EQ(t.GetString("LastInput"), "keydown 38 shift;keyup 38 shift;");
  EXPECT_EQ(t.LogLines("event "), (std::vector<std::string>{"event KeyDown", "event KeyUp"}));

  const std::pair<const char*, int> keys[] = {
      {"up", 0x26},     {"down", 0x28},  {"left", 0x25}, {"right", 0x27},     {"delete", 0x2E},
      {"insert", 0x2D}, {"home", 0x24},  {"end", 0x23},  {"pgup", 0x21},      {"pgdn", 0x22},
      {"escape", 0x1B}, {"enter", 0x0D}, {"tab", 0x09},  {"backspace", 0x08}, {"f1", 0x70},
      {"f10", 0x79},    {"f12", 0x7B},   {"65", 65},     {"0x41", 65},
  };
  for (auto& [name, vk] : keys) {
    EXPECT_EQ(t.Cmd(std::string("key ") + name), "ok");
    std::string n = std::to_string(vk);
    EXPECT_EQ(t.GetString("LastInput"), "keydown " + n + ";keyup " + n + ";") << name;
  }

  // Drops the lines logged by the key loop, so that the event check below sees the two characters
  // alone.
  t.TakeLog();
  EXPECT_EQ(t.Cmd("char 65"), "ok");
  EXPECT_EQ(t.Cmd("char \"z\""), "ok");
  EXPECT_EQ(t.GetString("LastInput"), "char 65;char 122;");
  EXPECT_EQ(t.LogLines("event "), (std::vector<std::string>{"event KeyPress", "event KeyPress"}));

  t.TakeLog();
  EXPECT_EQ(t.Cmd("mouse move 1 2"), "ok");
  EXPECT_EQ(t.Cmd("mouse down 10 20"), "ok");
  // With the button held and shift down the flags are 1 | 4 = 5, the third number in the expected
  // text.
  EXPECT_EQ(t.Cmd("mouse move 11 21 shift"), "ok");
  EXPECT_EQ(t.Cmd("mouse up 12 22"), "ok");
  // Flags: MK_LBUTTON 1 while the button is down, MK_SHIFT 4.
  EXPECT_EQ(t.GetString("LastInput"), "move 1 2 0;down 10 20 1;move 11 21 5 shift;up 12 22 0;");
  EXPECT_EQ(t.LogLines("event "), (std::vector<std::string>{"event MouseMove", "event MouseDown", "event MouseMove",
                                                            "event MouseUp", "event Click"}));
}

TEST(Tstcon, EventsAndServiceLinesComeBeforeTheReply) {
  tt::Tstcon t(Fake());
  // Without --show a message box is answered with its default button, so none of these commands
  // waits for a user.
  EXPECT_EQ(t.Set("Fire", "7"), "ok");
  EXPECT_EQ(t.Set("Alert", "\"disk \\\"full\\\"\""), "ok");
  EXPECT_EQ(t.Set("HelpKey", "\"VIXCOMMCommPort\""), "ok");
  EXPECT_EQ(t.Set("Dialog", "1"), "ok");
  EXPECT_EQ(t.TakeLog(), (std::vector<std::string>{
                             "event OnComm CommEvent=7",
                             "msgbox \"Fake\" \"disk \\\"full\\\"\"",
                             "help \"ctrlref.hlp\" P \"VIXCOMMCommPort\"",
                             "dialog \"FakeDlg\"",
                         }));
}

TEST(Tstcon, TimersRunDuringWaitAndBetweenCommands) {
  tt::Tstcon t(Fake());
  EXPECT_EQ(t.Set("Tick", "20"), "ok");
  EXPECT_EQ(t.Cmd("wait 300"), "ok");
  // The whole log is compared, so a second tick within the 300 ms would fail here: one Set of Tick
  // is expected to raise one event.
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"event OnComm CommEvent=99"});

  EXPECT_EQ(t.Set("Tick", "20"), "ok");
  usleep(300 * 1000);   // tstcon idles in its loop meanwhile
  // The event line was printed during the sleep and so stands ahead of this reply in the output.
  EXPECT_EQ(t.Get("Number"), "= 0");
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"event OnComm CommEvent=99"});
}

TEST(Tstcon, PaintPrintsWhatWasDrawn) {
  tt::Tstcon t(Fake());
  // The numbers after a position are a width and a height, not a second corner: the text starts at
  // 8 16 and is 24 wide and 16 high.
  EXPECT_EQ(t.Paint(), (std::vector<std::string>{
                           "fill 0 0 16 16 #ff0000",
                           "text 8 16 24 16 \"H\\\"i\" fg=#00ff00 bg=#0000ff",
                           "icon 40 0",
                       }));
  // Each paint starts afresh.
  EXPECT_EQ(t.Paint().size(), 3u);
}

TEST(Tstcon, EndOfInputActsAsQuit) {
  tt::Tstcon t(Fake());
  EXPECT_EQ(t.Set("Number", "1"), "ok");
  EXPECT_EQ(t.Finish(), 0);

  tt::Tstcon q(Fake());
  // There is no reply to check: the command only sets a flag that makes Run return.
  q.Cmd("quit");
  EXPECT_EQ(q.Finish(), 0);
  EXPECT_TRUE(q.log().empty());
}

// Exit status 2 also stands for bad arguments, so the error text is checked as well. In the second
// case the library loads and the class lookup fails.
TEST(Tstcon, StartupFailuresExitWithAReason) {
  tt::Tstcon::Options missing = Fake();
  missing.library = "/nonexistent/libnone.so";
  tt::Tstcon t(missing);
  EXPECT_EQ(t.Finish(), 2);
  EXPECT_NE(t.StderrText().find("libnone"), std::string::npos) << t.StderrText();

  tt::Tstcon::Options wrongClass = Fake();
  wrongClass.className = "NoSuchClass";
  tt::Tstcon u(wrongClass);
  EXPECT_EQ(u.Finish(), 2);
  EXPECT_NE(u.StderrText().find("NoSuchClass"), std::string::npos) << u.StderrText();
}

}   // namespace
