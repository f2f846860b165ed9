// The capture file in its three forms, appending, and the lock that keeps a second
// writer out, seen through tstcon and the files it leaves behind.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tstcon_driver.h"

namespace {

std::unique_ptr<tt::Tstcon> Start(const tt::WinDir& windir) {
  tt::Tstcon::Options options;
  options.env["TARNWICK_WINDIR"] = windir.path();
  return std::make_unique<tt::Tstcon>(options);
}

// One session on a 3-row ANSI screen: text, renditions, a scroll, an erase in
// line, a form feed, an erase of the whole screen and a Text write.
const std::vector<std::string> kSession = {
    "one\r\ntwo\r\n",
    "\x1b[1mthree\x1b[0m\r\n",   // the scroll: "one" leaves the screen
    "four\x1b[2D\x1b[K!",
    "\x0c"
    "five",
    "\x1b[2Jsix",
};
const std::string kTextWrite = "seven";

void RunSession(tt::Tstcon& con) {
  ASSERT_EQ(con.Set("Emulation", "2"), "ok");
  ASSERT_EQ(con.Set("Columns", "20"), "ok");
  ASSERT_EQ(con.Set("Rows", "3"), "ok");
  for (const std::string& block : kSession) ASSERT_EQ(con.SetText("Disp", block), "ok");
  ASSERT_EQ(con.SetText("Text", kTextWrite), "ok");
}

struct Form {
  const char* name;
  int mode;
  std::string file;
};

const Form kForms[] = {
    // The bytes outside sequences, FF included, and the FF a Text write sends first.
    {"Standard", 0,
     "one\r\ntwo\r\nthree\r\nfour!\x0c"
     "fivesix\x0c"
     "seven"},
    // Everything written to the display, without the Text write's FF.
    {"Binary", 1,
     "one\r\ntwo\r\n\x1b[1mthree\x1b[0m\r\nfour\x1b[2D\x1b[K!\x0c"
     "five\x1b[2Jsixseven"},
    // Rows as they leave the screen: the scroll, the FF, ESC [ 2 J, the Text write's FF,
    // and the screen when the capture ends.
    {"Visible", 2,
     "one\r\n"
     "two\r\nthree\r\nfo!\r\n"
     "five\r\n\r\n\r\n"
     "six\r\n\r\n\r\n"
     "seven\r\n\r\n\r\n"},
};

class CaptureForm : public ::testing::TestWithParam<Form> {};

TEST_P(CaptureForm, SessionByteForByte) {
  const Form& form = GetParam();
  tt::WinDir windir;
  auto con = Start(windir);
  ASSERT_EQ(con->Set("CaptureMode", std::to_string(form.mode)), "ok");
  ASSERT_EQ(con->SetText("CaptureFilename", "session.cap"), "ok");
  RunSession(*con);
  ASSERT_EQ(con->SetText("CaptureFilename", ""), "ok");   // closes; Visible adds the screen
  ASSERT_EQ(con->SetText("Disp", "after\r\n"), "ok");
  EXPECT_EQ(tt::Quote(windir.Read("session.cap")), tt::Quote(form.file));
}

// Destroying the control ends a Visible capture with the final screen.
TEST(Capture, VisibleEndsWithScreenOnDestroy) {
  tt::WinDir windir;
  auto con = Start(windir);
  ASSERT_EQ(con->Set("CaptureMode", "2"), "ok");
  ASSERT_EQ(con->SetText("CaptureFilename", "end.cap"), "ok");
  ASSERT_EQ(con->Set("Emulation", "4"), "ok");
  ASSERT_EQ(con->Set("Rows", "2"), "ok");
  ASSERT_EQ(con->SetText("Disp", "a\r\nb  \r\nc"), "ok");
  EXPECT_EQ(con->Finish(), 0);
  EXPECT_EQ(tt::Quote(windir.Read("end.cap")), tt::Quote("a\r\nb\r\nc\r\n"));
}

std::string FormName(const ::testing::TestParamInfo<Form>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Forms, CaptureForm, ::testing::ValuesIn(kForms), FormName);

TEST(Capture, AppendsToExistingFile) {
  tt::WinDir windir;
  windir.Write("log.cap", "earlier\r\n");
  auto con = Start(windir);
  ASSERT_EQ(con->Set("Emulation", "1"), "ok");
  ASSERT_EQ(con->Set("CaptureMode", "1"), "ok");
  ASSERT_EQ(con->SetText("CaptureFilename", "log.cap"), "ok");
  ASSERT_EQ(con->SetText("Disp", "later"), "ok");
  ASSERT_EQ(con->SetText("CaptureFilename", ""), "ok");
  EXPECT_EQ(windir.Read("log.cap"), "earlier\r\nlater");
}

// A name change closes the old file and starts the new one; the mode is read at
// every write.
TEST(Capture, NameChangeSwitchesFiles) {
  tt::WinDir windir;
  auto con = Start(windir);
  ASSERT_EQ(con->Set("Emulation", "1"), "ok");
  ASSERT_EQ(con->SetText("CaptureFilename", "first.cap"), "ok");
  ASSERT_EQ(con->SetText("Disp", "1"), "ok");
  ASSERT_EQ(con->SetText("CaptureFilename", "second.cap"), "ok");
  ASSERT_EQ(con->SetText("Disp", "2"), "ok");
  ASSERT_EQ(con->Set("CaptureMode", "1"), "ok");
  ASSERT_EQ(con->SetText("Disp", "3"), "ok");
  EXPECT_EQ(con->Finish(), 0);
  EXPECT_EQ(windir.Read("first.cap"), "1");
  EXPECT_EQ(windir.Read("second.cap"), "23");
}

TEST(Capture, MissingDirectoryIsError70) {
  tt::WinDir windir;
  auto con = Start(windir);
  EXPECT_EQ(con->SetText("CaptureFilename", windir.path() + "/no/such/dir/x.cap"), "! 70");
  ASSERT_EQ(con->Set("Emulation", "1"), "ok");
  EXPECT_EQ(con->SetText("Disp", "x"), "ok");
}

// While one control captures to a file, a second writer is refused and the file
// it was refused is neither truncated nor interrupted.
TEST(Capture, SecondWriterRefused) {
  tt::WinDir windir;
  auto first = Start(windir);
  ASSERT_EQ(first->Set("Emulation", "1"), "ok");
  ASSERT_EQ(first->Set("CaptureMode", "1"), "ok");
  ASSERT_EQ(first->SetText("CaptureFilename", "shared.cap"), "ok");
  ASSERT_EQ(first->SetText("Disp", "held "), "ok");

  auto second = Start(windir);
  EXPECT_EQ(second->SetText("CaptureFilename", "SHARED.CAP"), "! 70");   // names match ignoring case
  EXPECT_EQ(second->Finish(), 0);

  ASSERT_EQ(first->SetText("Disp", "still held"), "ok");
  ASSERT_EQ(first->SetText("CaptureFilename", ""), "ok");
  EXPECT_EQ(windir.Read("shared.cap"), "held still held");

  // Released: the next writer gets it and appends.
  auto third = Start(windir);
  ASSERT_EQ(third->Set("Emulation", "1"), "ok");
  ASSERT_EQ(third->Set("CaptureMode", "1"), "ok");
  EXPECT_EQ(third->SetText("CaptureFilename", "shared.cap"), "ok");
  ASSERT_EQ(third->SetText("Disp", "!"), "ok");
  EXPECT_EQ(third->Finish(), 0);
  EXPECT_EQ(windir.Read("shared.cap"), "held still held!");
}

}   // namespace
