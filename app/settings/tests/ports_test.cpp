// The port list: old numbers kept, new adapters given the next free number in
// win.ini under their stable names, labels with device and product, and why a
// port cannot be used. A device folder and a sysfs folder of the test's own.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/settings/com_ports.h"
#include "platform/comm/comm.h"
#include "platform/win/winhooks.h"

namespace fs = std::filesystem;

namespace {

class Ports : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    char tmpl[] = "/tmp/tarnwick-ports-XXXXXX";
    root = mkdtemp(tmpl);
    dev = root + "/dev";
    sys = root + "/sys";
    fs::create_directories(root + "/windir");
    setenv("TARNWICK_WINDIR", (root + "/windir").c_str(), 1);
    fs::create_directories(dev + "/serial/by-id");
    for (const char* tty : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"}) std::ofstream(dev + "/" + tty) << "";
    fs::create_symlink("../../ttyUSB0", dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    // sysfs: the tty's device is an interface of a USB device that has a product name.
    fs::create_directories(sys + "/devices/usb1/1-1/1-1:1.0/ttyUSB0");
    std::ofstream(sys + "/devices/usb1/1-1/product") << "FT232R USB UART\n";
    fs::create_directories(sys + "/class/tty/ttyUSB0");
    fs::create_symlink("../../../devices/usb1/1-1/1-1:1.0/ttyUSB0", sys + "/class/tty/ttyUSB0/device");
  }
  void TearDown() override {
    unsetenv("TARNWICK_WINDIR");
    fs::remove_all(root);
  }
  std::string WinIni() {
    std::ifstream in(root + "/windir/win.ini");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string root, dev, sys;
};

TEST_F(Ports, NewAdaptersGetTheNextFreeNumbersUnderTheirStableNames) {
  WritePrivateProfileString("ports", "COM5", "pty:/bin/bash -i", "win.ini");
  std::vector<CommPortChoice> ports = ListCommPortsUnder(dev, sys, true);
  std::vector<std::string> labels;
  for (const CommPortChoice& p : ports) labels.push_back(p.label);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"COM 1  ttyS0", "COM 2  ttyS1", "COM 3  ttyS2", "COM 4  ttyS3",
                                      "COM 5  pty:/bin/bash -i", "COM 6  ttyUSB0  FT232R USB UART", "COM 7  ttyACM0"}));
  EXPECT_EQ(WinIni(), "[ports]\nCOM5=pty:/bin/bash -i\nCOM6=" + dev +
                          "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0\nCOM7=" + dev + "/ttyACM0\n");
  EXPECT_EQ(ports[2].problem, "no such device (" + dev + "/ttyS2)");
  EXPECT_EQ(ports[0].problem, "");
  // Again, and with the adapter now behind another node: the number stays with it.
  fs::rename(dev + "/ttyUSB0", dev + "/ttyUSB3");
  fs::remove(dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
  fs::create_symlink("../../ttyUSB3", dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
  ports = ListCommPortsUnder(dev, sys, true);
  ASSERT_EQ(ports.size(), 7u);
  EXPECT_EQ(ports[5].number, 6);
  EXPECT_EQ(ports[5].device, fs::canonical(dev + "/ttyUSB3").string());
  EXPECT_EQ(WinIni().find("COM8"), std::string::npos);
}

// A user who may not open the device is told why: the group that may, or no
// permission at all. Run as nobody in a child, so it needs the superuser here.
TEST_F(Ports, APortTheUserMayNotOpenSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to become another user";
  struct group* dialout = getgrnam("dialout");
  if (!dialout) GTEST_SKIP() << "no dialout group";
  for (const char* tty : {"ttyS0", "ttyS1"}) ASSERT_EQ(chown((dev + "/" + tty).c_str(), 0, dialout->gr_gid), 0);
  chmod((dev + "/ttyS0").c_str(), 0660);
  chmod((dev + "/ttyS1").c_str(), 0600);
  fs::permissions(root, fs::perms(0755));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::vector<CommPortChoice> ports = ListCommPortsUnder(dev, sys, false);
    std::string said = ports.size() >= 2 ? ports[0].problem + "\n" + ports[1].problem : "";
    _exit(write(out[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 3);
  }
  close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(said, "you are not in the group 'dialout' that may use " + dev + "/ttyS0\nno permission to open " + dev +
                      "/ttyS1");
}

// Network ports are listed by their address; before an opening there is nothing
// to say about them, after a failed one its reason.
TEST_F(Ports, NetworkPortsShowTheirAddressAndWhyTheyDidNotOpen) {
  WritePrivateProfileString("ports", "COM5", "rfc2217:[::1]:1", "win.ini");
  WritePrivateProfileString("ports", "COM6", "tcp:127.0.0.1:1", "win.ini");
  std::vector<CommPortChoice> ports = ListCommPortsUnder(dev, sys, false);
  ASSERT_EQ(ports.size(), 6u);
  EXPECT_EQ(ports[4].label, "COM 5  [::1]:1 (RFC 2217)");
  EXPECT_EQ(ports[5].label, "COM 6  127.0.0.1:1 (TCP)");
  EXPECT_EQ(ports[5].problem, "");
  EXPECT_LT(OpenComm("COM6", 256, 256), 0);   // nothing listens on port 1
  ports = ListCommPortsUnder(dev, sys, false);
  EXPECT_EQ(ports[5].problem, "connection refused by 127.0.0.1:1");
}

TEST_F(Ports, ListingWithoutMappingWritesNothing) {
  std::vector<CommPortChoice> ports = ListCommPortsUnder(dev, sys, false);
  EXPECT_EQ(ports.size(), 4u);
  EXPECT_FALSE(fs::exists(root + "/windir/win.ini"));
}

}   // namespace
