// "pty:COMMAND": a real program on a pseudo-terminal as the far end of the line.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/comm/tests/loop.h"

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

// A closed port's program is reaped by the message loop, soon.
bool ChildrenReaped() { return commtest::RunLoopUntil(NoChildren, 3000); }

// True while some descriptor of this process is a pseudo-terminal master that a
// program started now (by any thread) would inherit.
bool InheritableMasterOpen() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    char target[64] = "";
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target, size_t(n)).find("ptmx") == std::string::npos) continue;
    int flags = fcntl(atoi(e->d_name), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) found = true;
  }
  closedir(d);
  return found;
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
  EXPECT_TRUE(ChildrenReaped());
}

// No shell comes between: its characters reach the program as they stand.
TEST(PtyProgramTest, WordsReachTheProgramWithoutAShell) {
  const int id = OpenProgram("/bin/echo a;b $HOME 'q' * `x` >out");
  ASSERT_GE(id, 0);
  const std::string expected = "a;b $HOME 'q' * `x` >out\r\n";
  EXPECT_EQ(commtest::ReadPort(id, expected.size()), expected);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(ChildrenReaped());
}

TEST(PtyProgramTest, ConversationWithARunningProgramAndCloseEndsIt) {
  const int id = OpenProgram("/bin/cat");
  ASSERT_GE(id, 0);
  ASSERT_EQ(WriteComm(id, "ping\n", 5), 5);
  // The terminal echoes the line, then cat writes it back.
  EXPECT_EQ(commtest::ReadPort(id, 12), "ping\r\nping\r\n");
  EXPECT_EQ(GetCommError(id, nullptr), 0);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(ChildrenReaped());
}

// Closing does not wait for a program that ignores the hang-up: the loop kills
// and reaps it after its grace.
TEST(PtyProgramTest, ProgramIgnoringTheHangupIsKilledLaterByTheLoop) {
  if (access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "no perl";
  const int id = OpenProgram("/usr/bin/perl -e $|=1;$SIG{HUP}='IGNORE';printf('%08d',$$);sleep(30)");
  ASSERT_GE(id, 0);
  const std::string pid = commtest::ReadPort(id, 8);
  ASSERT_EQ(pid.size(), 8u);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_EQ(kill(std::stoi(pid), 0), 0) << "closing waited for the program to end";
  EXPECT_TRUE(ChildrenReaped());
}

// The master is close-on-exec from the moment it exists: a program another thread
// starts while a port opens never inherits it.
TEST(PtyProgramTest, MasterIsNeverInheritable) {
  std::atomic<bool> stop{false}, seen{false};
  std::thread watcher([&] {
    while (!stop)
      if (InheritableMasterOpen()) seen = true;
  });
  for (int i = 0; i < 5; ++i) {
    const int id = OpenProgram("/bin/cat");
    ASSERT_GE(id, 0);
    EXPECT_EQ(CloseComm(id), 0);
  }
  stop = true;
  watcher.join();
  EXPECT_FALSE(seen);
  EXPECT_TRUE(ChildrenReaped());
}

// The program's own descriptors are its standard three (ls adds the one it lists with).
TEST(PtyProgramTest, ProgramGetsOnlyItsStandardDescriptors) {
  const int id = OpenProgram("/bin/ls /proc/self/fd");
  ASSERT_GE(id, 0);
  EXPECT_EQ(commtest::ReadPort(id, 12), "0  1  2  3\r\n");
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_TRUE(ChildrenReaped());
}

// The screen size told to the port is the program's window size, at once and
// after a change; a port with no program has nothing to tell.
TEST(PtyProgramTest, ProgramSeesTheScreenSize) {
  const int id = OpenProgram("/bin/sh");
  ASSERT_GE(id, 0);
  for (auto [rows, columns] : {std::pair{30, 100}, std::pair{48, 132}}) {
    ASSERT_EQ(SetCommScreenSize(id, rows, columns), 0);
    const std::string want = std::to_string(rows) + " " + std::to_string(columns);
    ASSERT_EQ(WriteComm(id, "stty size\n", 10), 10);
    std::string got;
    commtest::RunLoopUntil([&] {
      char buf[256];
      int n = ReadComm(id, buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
      return got.find(want + "\r\n") != std::string::npos;
    });
    EXPECT_NE(got.find(want + "\r\n"), std::string::npos) << got;
  }
  EXPECT_EQ(SetCommScreenSize(id, 0, 80), -1);
  EXPECT_EQ(CloseComm(id), 0);
  EXPECT_EQ(SetCommScreenSize(id, 25, 80), -1);
  EXPECT_TRUE(ChildrenReaped());
}

TEST(PtyProgramTest, MissingProgramIsRefused) {
  EXPECT_EQ(OpenProgram("/no/such/program --flag"), IE_BADID);
  EXPECT_EQ(OpenProgram("   "), IE_BADID);
  EXPECT_TRUE(NoChildren());   // a program that never ran is reaped at once
}

// A wait cut short by a signal is waited again: with a timer signal arriving all
// the time (its handler does not ask for restarts), no program that could not be
// started is left a zombie.
TEST(PtyProgramTest, WaitsAreResumedAfterASignal) {
  struct sigaction quiet {
  }, old{};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &quiet, &old), 0);
  itimerval often{{0, 100}, {0, 100}}, off{};
  ASSERT_EQ(setitimer(ITIMER_REAL, &often, nullptr), 0);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(OpenProgram("/no/such/program"), IE_BADID);
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_TRUE(NoChildren());
}

}   // namespace
