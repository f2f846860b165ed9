// The control's property list seen through tstcon: every property's creation
// value, what run-time access allows, the error numbers of refused writes (the
// old value stays), and the procedure's answers to help, method and popup
// requests. Each script line is "COMMAND -> REPLY".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tstcon_driver.h"

namespace {

struct ScriptLine {
  int number;
  // The command has its column padding removed; the reply is kept to the last character, so a
  // stray blank at the end of a script line would make the comparison fail.
  std::string command, reply;
};

// Cuts the script at line breaks and each remaining line at its arrow. Blank lines and lines
// starting with # are dropped; a line without an arrow fails the test but does not stop the
// parsing.
std::vector<ScriptLine> ParseScript(const std::string& script) {
  std::vector<ScriptLine> lines;
  size_t start = 0;
  // The number advances in the loop header so that lines skipped by continue are counted too. A
  // script that ends in a line break yields no extra line, because start then equals the size.
  for (int number = 1; start < script.size(); ++number) {
    size_t end = script.find('\n', start);
    // A last line without a line break runs to the end of the script; start then lands one past
    // the size and the loop ends.
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    // Moved on before the checks below, as a continue would otherwise read the same line forever.
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // The first arrow divides the line, so a reply may contain another one but a command may not.
    size_t arrow = line.find(" -> ");
    // A non-fatal check, because the fatal ASSERT macros return without a value and cannot be used
    // in a function that returns a vector. The continue below does the skipping instead.
    EXPECT_NE(arrow, std::string::npos) << "script line " << number << ": " << line;
    if (arrow == std::string::npos) continue;
    std::string command = line.substr(0, arrow);
    // Removes the blanks that align the arrows: in "get Name" plus padding the last non-blank is
    // at index 7, so everything from index 8 goes. If the command is all blanks, npos + 1 wraps to
    // 0 and the whole string is erased.
    command.erase(command.find_last_not_of(' ') + 1);
    // The arrow with its two blanks is four characters long, so "get Break -> = 0" leaves the
    // reply "= 0".
    lines.push_back({number, command, line.substr(arrow + 4)});
  }
  return lines;
}

// Sends the commands in order to the caller's terminal, whose state carries over from line to line
// and from one Replay to the next. A mismatch is reported and the rest still runs, so one failed
// set can cause later failures; read the first one first.
void Replay(tt::Tstcon& t, const std::string& script) {
  for (const ScriptLine& l : ParseScript(script))
    EXPECT_EQ(t.Cmd(l.command), l.reply) << "script line " << l.number << ": " << l.command;
}

// In property order. A control placed by tstcon at run time, without the declared
// defaults applied: the values are those of the creation step.
const char kPropertyWalk[] = R"(
get NoSuchProperty        -> ! 422
set NoSuchProperty 1      -> ! 422
get Name                  -> = "Comm"
get Break                 -> = 0
set Break true            -> ok
get Break                 -> = 0
get CDHolding             -> = 0
set CDHolding true        -> ok
get CDHolding             -> = 0
get CDTimeout             -> = 0
set CDTimeout -1          -> ! 380
get CDTimeout             -> = 0
set CDTimeout 500         -> ok
get CDTimeout             -> = 500
set CDTimeout "500"       -> ! 422
get CommID                -> = 0
set CommID 3              -> ! 383
get CommID                -> = 0
get CommEvent             -> = 0
set CommEvent 1           -> ! 383
get CommPort              -> = 1
set CommPort 0            -> ! 380
set CommPort 100          -> ! 380
get CommPort              -> = 1
set CommPort 99           -> ok
get CommPort              -> = 99
set CommPort 1            -> ok
get CTSHolding            -> = 0
set CTSHolding true       -> ok
get CTSTimeout            -> = 0
set CTSTimeout -1         -> ! 380
get CTSTimeout            -> = 0
set CTSTimeout 70000      -> ok
get CTSTimeout            -> = 70000
get DSRHolding            -> = 0
set DSRHolding true       -> ok
get DSRTimeout            -> = 0
set DSRTimeout -5         -> ! 380
get DSRTimeout            -> = 0
get DTREnable             -> = -1
set DTREnable false       -> ok
get DTREnable             -> = 0
set DTREnable 5           -> ok
get DTREnable             -> = -1
get Handshaking           -> = 0
set Handshaking 4         -> ! 380
set Handshaking -1        -> ! 380
get Handshaking           -> = 0
set Handshaking 3         -> ok
get Handshaking           -> = 3
get InBufferSize          -> = 8192
set InBufferSize -1       -> ! 380
get InBufferSize          -> = 8192
set InBufferSize 4096     -> ok
get InBufferSize          -> = 4096
get InBufferCount         -> = 0
set InBufferCount 1       -> ! 380
set InBufferCount 0       -> ok
get Index                 -> = 0
get Input                 -> ! 68
set Input "x"             -> ! 383
get InputLen              -> = 0
set InputLen -1           -> ! 380
get InputLen              -> = 0
set InputLen 10           -> ok
get InputLen              -> = 10
get Interval              -> = 55
set Interval -1           -> ! 380
get Interval              -> = 55
set Interval 100          -> ok
get Interval              -> = 100
get InTimeOut             -> = 0
set InTimeOut -1          -> ! 380
set InTimeOut 1000        -> ok
get InTimeOut             -> = 1000
get LineInput             -> ! 70
set LineInput "x"         -> ! 383
set hWnd 5                -> ! 383
get NullDiscard           -> = 0
set NullDiscard 1         -> ok
get NullDiscard           -> = -1
get OutBufferSize         -> = 8192
set OutBufferSize -1      -> ! 380
get OutBufferSize         -> = 8192
set OutBufferSize 1024    -> ok
get OutBufferSize         -> = 1024
get OutBufferCount        -> = 0
set OutBufferCount 2      -> ! 380
set OutBufferCount 0      -> ok
get Output                -> ! 70
set Output "x"            -> ! 68
get ParityReplace         -> = ""
set ParityReplace "?!"    -> ok
get ParityReplace         -> = "?"
set ParityReplace ""      -> ok
get ParityReplace         -> = ""
get PortOpen              -> = 0
set PortOpen false        -> ! 68
set PortOpen "yes"        -> ! 422
get RThreshold            -> = 0
set RThreshold -1         -> ! 380
get RThreshold            -> = 0
set RThreshold 5          -> ok
get RThreshold            -> = 5
get RTSEnable             -> = -1
set RTSEnable false       -> ok
get RTSEnable             -> = 0
get Settings              -> = "9600,n,8,1"
set Settings "bogus"      -> ! 380
get Settings              -> = "9600,n,8,1"
set Settings 9600         -> ! 422
set Settings "2400,E,7,2" -> ok
get Settings              -> = "2400,e,7,2"
get SThreshold            -> = 0
set SThreshold -1         -> ! 380
get SThreshold            -> = 0
set SThreshold 3          -> ok
get SThreshold            -> = 3
get Tag                   -> = ""
set Tag "tagged"          -> ok
get Tag                   -> = "tagged"
get Left                  -> = 0
get Top                   -> = 0
get (About)               -> = "Click on \"...\" for About Box"
set (About) "other"       -> ok
get (About)               -> = "Click on \"...\" for About Box"
get Columns               -> = 80
set Columns 0             -> ok
get Columns               -> = 80
set Columns 40            -> ok
get Columns               -> = 40
set Columns 80            -> ok
get Rows                  -> = 25
set Rows 0                -> ok
set Rows 2621             -> ok
get Rows                  -> = 25
set Rows 10               -> ok
get Rows                  -> = 10
set Rows 25               -> ok
get CursorRow             -> = 1
set CursorRow 26          -> ! 380
set CursorRow -1          -> ! 380
get CursorRow             -> = 1
set CursorRow 25          -> ok
get CursorRow             -> = 25
set CursorRow 0           -> ok
get CursorRow             -> = 1
get CursorColumn          -> = 1
set CursorColumn 81       -> ! 380
get CursorColumn          -> = 1
set CursorColumn 80       -> ok
get CursorColumn          -> = 80
set CursorColumn 0        -> ok
get ForeColor             -> = 15
set ForeColor 16          -> ! 380
set ForeColor -1          -> ! 380
get ForeColor             -> = 15
set ForeColor 14          -> ok
get ForeColor             -> = 14
get BackColor             -> = 1
set BackColor 16          -> ! 380
get BackColor             -> = 1
set BackColor 2           -> ok
get BackColor             -> = 2
get ForeColor             -> = 14
get Disp                  -> ! 394
set Disp "dropped"        -> ok
set Disp 5                -> ! 422
get Text                  -> ! 70
set Text "dropped"        -> ok
get Width                 -> = 840
set Width 0               -> ok
get Width                 -> = 840
get Height                -> = 840
set Height 0              -> ok
get Height                -> = 840
get Emulation             -> = 0
set Emulation 1           -> ok
get Emulation             -> = 1
get Text                  -> = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
get AutoProcess           -> = 0
set AutoProcess 2         -> ok
get AutoProcess           -> = 2
get Echo                  -> = 0
set Echo true             -> ok
get Echo                  -> = -1
get AutoSize              -> = 0
get AutoScroll            -> = 0
set AutoScroll 4          -> ok
get AutoScroll            -> = 4
get FontBold              -> = 0
get FontUnderline         -> = 0
get CaptureFilename       -> = ""
set CaptureFilename ""    -> ok
get CaptureMode           -> = 0
set CaptureMode 2         -> ok
get CaptureMode           -> = 2
set CaptureMode 0         -> ok
get ScrollRows            -> = 0
get ScrollText            -> = ""
set ScrollRows -1         -> ! 380
set ScrollRows 410        -> ! 380
get ScrollRows            -> = 0
set ScrollRows 409        -> ok
get ScrollRows            -> = 409
set ScrollText "x"        -> ! 383
get FontItalic            -> = 0
get ColorFilter           -> = 0
set ColorFilter 2         -> ok
get ColorFilter           -> = 2
get Download              -> ! 70
get Upload                -> ! 70
get XferStatus            -> = 0
get XferSourceFilename    -> = ""
set XferSourceFilename "x" -> ! 70
get XferTransferred       -> = 0
set XferTransferred 5     -> ok
get XferTransferred       -> = 0
get XferFileSize          -> = 0
set XferFileSize 5        -> ok
get XferFileSize          -> = 0
get XferProtocol          -> = 0
get XferStatusDialog      -> = 0
get SelLength             -> = 0
get SelStart              -> = 0
get SelText               -> = ""
set SelText "x"           -> ! 70
get XferMessage           -> = ""
set XferMessage "x"       -> ! 383
get Backspace             -> = 0
set Backspace 1           -> ok
get Backspace             -> = 1
get XferDestFilename      -> = ""
get Notification          -> = 0
set Notification 5        -> ok
get Notification          -> = 1
set Notification 0        -> ok
get Notification          -> = 0
get XferCarrierAbort      -> = 0
set XferCarrierAbort true -> ok
get XferCarrierAbort      -> = -1
get TabStop               -> = -1
get FastScroll            -> = 1
set FastScroll true       -> ok
get FastScroll            -> = -1
get SmoothScroll          -> = 0
set SmoothScroll true     -> ok
get SmoothScroll          -> = -1
get CursorType            -> = 0
set CursorType 1          -> ok
get CursorType            -> = 1
get KeyTranslation        -> = 0
set KeyTranslation 2      -> ok
get KeyTranslation        -> = 2
)";

// The whole walk runs on one terminal, so the order of its lines matters. Text gives error 70
// until Emulation 1 is set and one \r\n per row afterwards, which is why Rows is put back to 25
// before that. The "dropped" texts written earlier must not turn up in it.
TEST(PropertyList, WalkAtRunTime) {
  tt::Tstcon t;
  Replay(t, kPropertyWalk);
}

// In design mode a new screen starts with the version banner.
TEST(PropertyList, DesignTimeScreenShowsTheBanner) {
  tt::Tstcon::Options o;
  o.flags = {"--design"};
  tt::Tstcon t(o);
  // The row ends as the driver prints them, escaped: each is the four characters \r\n, not two
  // control characters. The banner's row brings its own, so 24 more make up the 25 rows of a new
  // screen.
  std::string rest;
  for (int i = 0; i < 24; ++i) rest += "\\r\\n";
  // The two reads come first, while there is no screen; setting Emulation is the step that creates
  // it, banner included.
  Replay(t, R"(
get Disp                  -> ! 394
get Output                -> ! 70
set Emulation 1           -> ok
)");
  // Sent directly rather than through a script, because the expected reply is put together at run
  // time.
  EXPECT_EQ(t.Cmd("get Text"), "= \"VixComm Control Version 2.10.007\\r\\n" + rest + "\"");
}

// Repeats refusals from the run-time walk with another host version and expects the same numbers:
// 70, 68 and 380. The last lines show that the screen works there too, with two rows giving two
// row ends.
TEST(PropertyList, OldHostGetsTheSameErrors) {
  tt::Tstcon::Options o;
  // The option and its value are separate entries of the list.
  o.flags = {"--host-version", "0x0100"};
  tt::Tstcon t(o);
  Replay(t, R"(
get Text                  -> ! 70
get Output                -> ! 70
set Output "x"            -> ! 68
set ScrollRows 410        -> ! 380
set Emulation 1           -> ok
set Rows 2                -> ok
set Disp "AB"             -> ok
get Text                  -> = "AB\r\n\r\n"
)");
}

// Emulation 0 paints the icon; the screen outlives every change of emulation,
// and a change between two emulations only switches the interpreter.
TEST(ControlProcedure, EmulationChangesKeepTheScreen) {
  tt::Tstcon t;
  // The whole list is compared, so the icon must be the only thing painted.
  EXPECT_EQ(t.Paint(), std::vector<std::string>{"icon 0 0"});
  // Emulation 1 keeps the escape sequence as plain text, and switching to 2 does not interpret
  // again what is already stored. Text written under 2 is interpreted: "b\x1b[1mc" leaves "bc".
  // Back at 0, Text can still be read, whereas a control that never had an emulation answers with
  // error 70.
  Replay(t, R"(
set Emulation 1           -> ok
set Rows 2                -> ok
set Disp "a\x1b[1m"       -> ok
get Text                  -> = "a\x1b[1m\r\n\r\n"
set Emulation 2           -> ok
set Emulation 2           -> ok
get Text                  -> = "a\x1b[1m\r\n\r\n"
set Text "b\x1b[1mc"      -> ok
get Text                  -> = "bc\r\n\r\n"
set Emulation 0           -> ok
get Emulation             -> = 0
get Text                  -> = "bc\r\n\r\n"
)");
  EXPECT_EQ(t.Paint(), std::vector<std::string>{"icon 0 0"});
  // Leaving 0 for the second time must find the old screen, contents and two rows alike, and not
  // create a new one of 25 rows.
  Replay(t, R"(
set Emulation 4           -> ok
get Text                  -> = "bc\r\n\r\n"
get Rows                  -> = 2
)");
  std::vector<std::string> drawn = t.Paint();
  // Fatal, because the next checks index the first element.
  ASSERT_FALSE(drawn.empty());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(drawn[0].rfind("text 0 0 ", 0), 0u) << drawn[0];
  // The blank after bc shows that the row is drawn on past its last typed character.
  EXPECT_NE(drawn[0].find("\"bc "), std::string::npos) << drawn[0];
}

// One terminal serves all requests. The log is taken after each help message and compared as a
// whole, so a line left over from an earlier request would break the next comparison.
TEST(ControlProcedure, HelpMethodsAndTheAboutPopup) {
  tt::Tstcon t;
  // HM_HELP: low byte what the help is for, high byte which item.
  EXPECT_EQ(t.Cmd("msg 0x1022 0x0601 0"), "= 0");
  // 0x0601 is kind 1, a property, and item 6, CommPort. The keyword is the control's name with the
  // property's name appended.
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"help \"ctrlref.hlp\" P \"VIXCOMMCommPort\""});
  EXPECT_EQ(t.Cmd("msg 0x1022 0x0002 0"), "= 0");
  // Kind 2 asks about an event; item 0 is OnComm.
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"help \"ctrlref.hlp\" V \"VIXCOMMOnComm\""});
  EXPECT_EQ(t.Cmd("msg 0x1022 0x0003 0"), "= 0");
  // Kind 3 is the control itself, so the keyword has no member name after it.
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"help \"ctrlref.hlp\" C \"VIXCOMM\""});
  t.Cmd("msg 0x1022 0x0001 0");   // Name is the host's: its own help
  // A property of the host goes to the host's help file, under its bare name and with another
  // letter.
  EXPECT_EQ(t.TakeLog(), std::vector<std::string>{"help \"quorrel.hlp\" K \"Name\""});
  EXPECT_EQ(t.Cmd("msg 0x1022 0x0102 0"), "= 0");   // Click is the host's: nothing
  EXPECT_TRUE(t.TakeLog().empty());

  // The number comes back as the message's result, hence "= 421" and not the "! 421" form of a
  // refused property access.
  for (int method : {3, 4, 5}) EXPECT_EQ(t.Cmd("msg 0x1011 " + std::to_string(method) + " 0"), "= 421");
  // Method 1 is only required not to give that number; its actual result is left open.
  EXPECT_NE(t.Cmd("msg 0x1011 1 0"), "= 421");

  std::string popup = t.Cmd("msg 0x1009 36 0");
  EXPECT_NE(popup, "= 0");
  // Needed beside the check above, since an error reply would also differ from "= 0".
  EXPECT_EQ(popup.rfind("= ", 0), 0u);
  // Depends on the request above: nothing in between closes the first box, so the same message now
  // gets 0.
  EXPECT_EQ(t.Cmd("msg 0x1009 36 0"), "= 0");   // one About box at a time
  EXPECT_EQ(t.Cmd("msg 0x1009 31 0"), "= 0");   // other properties have no popup
}

}   // namespace
