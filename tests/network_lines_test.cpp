// The control on an rfc2217: port, through tstcon: the Settings text and the
// handshake properties reach the server as COM port commands, and the server's
// modem and line state come back as CTSHolding, DSRHolding, CDHolding and the
// OnComm events a local port gives. The server is scripted by the test, since
// ser2net on a pseudo-terminal has no lines to report.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/telnet_peer.h"
#include "tests/support/tstcon_driver.h"

namespace {

bool Logged(tt::Tstcon& t, const std::string& line) {
  std::vector<std::string> lines = t.LogLines(line);
  return !lines.empty();
}

TEST(NetworkLines, TheControlSpeaksAndHearsTheComPortOption) {
  tt::TelnetPeer peer;
  tt::WinDir dir;
  dir.MapPort(5, peer.Target());
  tt::Tstcon t(tt::Tstcon::Options{.flags = {}, .env = {{"TARNWICK_WINDIR", dir.path()}}});
  ASSERT_EQ(t.Set("CommPort", "5"), "ok");
  ASSERT_EQ(t.Set("Settings", "\"19200,e,7,1\""), "ok");
  ASSERT_EQ(t.Set("PortOpen", "true"), "ok");
  ASSERT_TRUE(peer.Accept());
  EXPECT_NE(peer.Heard("\xff\xfb\x2c").find("\xff\xfb\x2c"), std::string::npos);
  peer.Forget();
  peer.Send("\xff\xfd\x2c");   // the server agrees
  // The settings as the control set them at the opening.
  const std::string frame =
      tt::ComPort(1, {0, 0, 0x4b, 0}) + tt::ComPort(2, {7}) + tt::ComPort(3, {3}) + tt::ComPort(4, {1});
  EXPECT_NE(peer.Heard(frame, 3000).find(frame), std::string::npos) << tt::Quote(peer.Heard());
  EXPECT_EQ(t.Get("CDHolding"), "= 0");

  peer.Send(tt::ComPort(107, {0xb1}));   // carrier, DSR, CTS on; CTS changed
  for (int i = 0; i < 50 && t.Get("CDHolding") != "= -1"; ++i) t.Cmd("wait 20");
  EXPECT_EQ(t.Get("CTSHolding"), "= -1");
  EXPECT_EQ(t.Get("DSRHolding"), "= -1");
  EXPECT_EQ(t.Get("CDHolding"), "= -1");
  t.Cmd("wait 400");
  for (const char* e : {"event OnComm CommEvent=3", "event OnComm CommEvent=4", "event OnComm CommEvent=5"})
    EXPECT_TRUE(Logged(t, e)) << e;

  peer.Send(tt::ComPort(106, {0x08}) + tt::ComPort(106, {0x10}));   // framing error, then a break
  for (int i = 0; i < 50 && !Logged(t, "event OnComm CommEvent=1001"); ++i) t.Cmd("wait 20");
  EXPECT_TRUE(Logged(t, "event OnComm CommEvent=1004"));
  EXPECT_TRUE(Logged(t, "event OnComm CommEvent=1001"));

  // DTR, RTS and break from the properties.
  peer.Forget();
  ASSERT_EQ(t.Set("DTREnable", "false"), "ok");
  ASSERT_EQ(t.Set("Break", "true"), "ok");
  const std::string lines = tt::ComPort(5, {9});
  EXPECT_NE(peer.Heard(lines, 3000).find(lines), std::string::npos) << tt::Quote(peer.Heard());
  EXPECT_NE(peer.Heard(tt::ComPort(5, {5}), 3000).find(tt::ComPort(5, {5})), std::string::npos);

  // The server goes: the carrier drops, with its event.
  t.TakeLog();
  peer.Hangup();
  for (int i = 0; i < 50 && t.Get("CDHolding") != "= 0"; ++i) t.Cmd("wait 20");
  EXPECT_EQ(t.Get("CDHolding"), "= 0");
  t.Cmd("wait 400");
  EXPECT_TRUE(Logged(t, "event OnComm CommEvent=5"));
  EXPECT_EQ(t.Set("PortOpen", "false"), "ok");
  EXPECT_EQ(t.Finish(), 0) << t.StderrText();
}

}   // namespace
