// A port the user may not open. Root opens anything, so a root test run first
// becomes an ordinary user (the whole program: tstcon inherits it).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"
#include "tests/support/tstcon_driver.h"

namespace {

TEST(SerialAccess, PortWithoutPermissionGives68) {
  if (geteuid() == 0) {
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
  }
  tt::PtyPair pty;
  ASSERT_EQ(fchmod(pty.slaveFd(), 0), 0);
  tt::WinDir dir;
  dir.MapPort(1, pty.slavePath());
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  EXPECT_EQ(t.Set("PortOpen", "true"), "! 68");
  EXPECT_EQ(t.Get("PortOpen"), "= 0");
  ASSERT_EQ(fchmod(pty.slaveFd(), 0600), 0);
  EXPECT_EQ(t.Set("PortOpen", "true"), "ok");
  EXPECT_EQ(t.Finish(), 0) << t.StderrText();
}

}   // namespace
