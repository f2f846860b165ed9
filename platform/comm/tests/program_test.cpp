// "pty:COMMAND": a real program on a pseudo-terminal as the far end of the line.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "loop.h"

using commtest::Dir;

namespace {

// True when the test process has no child left, running or zombie.
bool NoChildren() {
  int status;
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

int OpenProgram(const std::string& command) {
  Dir().MapPort(9, "pty:" + command);
  return OpenComm("COM9", 4096, 4096);
}

TEST(PtyProgramTest, ProgramOutputArrivesAndItsExitFailsThePort) {
  const int id = OpenProgram("/bin/echo hello   world");
  ASSERT_EQ(id, 8);
  // The program's line is a login-style terminal: newlines go out as CR LF.
  EXPECT_EQ(commtest::ReadPort(id, 13), "hello world\r\n");
  ASSERT_TRUE(commtest::RunLoopUntil([&] { return GetCommError(id, nullptr) & CE_IOE; }));
  EXPECT_LT(WriteComm(id, "x", 1), 0);
  char c;
  EXPECT_EQ(ReadComm(id, &c, 1), 0);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(NoChildren());
}

// No shell comes between: its characters reach the program as they stand.
TEST(PtyProgramTest, WordsReachTheProgramWithoutAShell) {
  const int id = OpenProgram("/bin/echo a;b $HOME 'q' * `x` >out");
  ASSERT_GE(id, 0);
  const std::string expected = "a;b $HOME 'q' * `x` >out\r\n";
  EXPECT_EQ(commtest::ReadPort(id, expected.size()), expected);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(NoChildren());
}

TEST(PtyProgramTest, ConversationWithARunningProgramAndCloseEndsIt) {
  const int id = OpenProgram("/bin/cat");
  ASSERT_GE(id, 0);
  ASSERT_EQ(WriteComm(id, "ping\n", 5), 5);
  // The terminal echoes the line, then cat writes it back.
  EXPECT_EQ(commtest::ReadPort(id, 12), "ping\r\nping\r\n");
  EXPECT_EQ(GetCommError(id, nullptr), 0);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(NoChildren());
}

TEST(PtyProgramTest, ProgramIgnoringTheHangupIsKilled) {
  if (access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "no perl";
  const int id = OpenProgram("/usr/bin/perl -e $|=1;$SIG{HUP}='IGNORE';print('up');sleep(30)");
  ASSERT_GE(id, 0);
  ASSERT_EQ(commtest::ReadPort(id, 2), "up");
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(NoChildren());
}

TEST(PtyProgramTest, MissingProgramIsRefused) {
  EXPECT_EQ(OpenProgram("/no/such/program --flag"), IE_BADID);
  EXPECT_EQ(OpenProgram("   "), IE_BADID);
  EXPECT_TRUE(NoChildren());
}

}  // namespace
