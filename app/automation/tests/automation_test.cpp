// karvex's automation from the outside: the program on Qt's offscreen platform
// with COM1 on a pseudo-terminal, a client on the private session bus that the
// test runs on (dbus-run-session).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "busclient.h"
#include "karvex_process.h"

using namespace at;

namespace {

const char kScreen[] = "Tarnwick test host\r\nAccount ABCDEFGH open\r\nBalance 00012345\r\n";

class KarvexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    winDir_ = MakeWinDir(peer_.SlavePath());
  }
  void TearDown() override {
    karvex_.reset();
    if (!winDir_.empty()) RemoveDir(winDir_);
  }
  std::map<std::string, std::string> Env() const {
    return {{"TARNWICK_WINDIR", winDir_}, {"QT_QPA_PLATFORM", "offscreen"}};
  }
  // Starts karvex normally and waits for its document on the bus.
  void Start() {
    karvex_ = std::make_unique<Karvex>(std::vector<std::string>{}, Env());
    ASSERT_TRUE(client_.WaitForName(kName, 20000)) << karvex_->Stderr();
    term_ = client_.Terminal();
    ASSERT_FALSE(term_.empty()) << karvex_->Stderr();
  }
  int32_t IntCall(const char* member, const char* types = nullptr, const char* arg = nullptr) {
    sd_bus_message* r = nullptr;
    std::string e = arg ? client_.Call(term_, kTerminal, member, &r, types, arg) : client_.Call(term_, kTerminal, member, &r, nullptr);
    if (!e.empty()) {
      ADD_FAILURE() << member << ": " << e;
      return -12345;
    }
    int32_t v = 0;
    char t = 0;
    sd_bus_message_peek_type(r, &t, nullptr);
    if (t == 'i') sd_bus_message_read_basic(r, 'i', &v);
    if (t == 'b') { int b; sd_bus_message_read_basic(r, 'b', &b); v = b; }
    if (t == 'n') { int16_t n; sd_bus_message_read_basic(r, 'n', &n); v = n; }
    sd_bus_message_unref(r);
    return v;
  }
  // Waits (on Changed notices, not polling the screen) until the screen shows text.
  bool WaitForScreen(const std::string& text, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      if (client_.CallString(term_, "Buffer").find(text) != std::string::npos) return true;
      int before = client_.Signals();
      for (int i = 0; i < 20 && client_.Signals() == before; i++) client_.Pump(50);
    }
    return false;
  }
  std::string FieldPath(const char* types, int16_t n, const char* s) {
    sd_bus_message* r = nullptr;
    std::string e = s ? client_.Call(term_, kTerminal, "Fields", &r, "v", "s", s)
                      : client_.Call(term_, kTerminal, "Fields", &r, "v", types, n);
    if (!e.empty()) return "<" + e + ">";
    const char* p = nullptr;
    sd_bus_message_read(r, "o", &p);
    std::string out = p ? p : "";
    sd_bus_message_unref(r);
    return out;
  }

  Peer peer_;
  std::string winDir_;
  std::unique_ptr<Karvex> karvex_;
  Client client_;
  std::string term_;
};

}  // namespace

TEST_F(KarvexTest, AClientDrivesTheTerminalThroughTypedMembers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  client_.Listen(term_, "Changed");
  // The port is closed: the control refuses, the caller hears nothing but PropertyError.
  EXPECT_EQ(client_.SetString(term_, kTerminal, "Output", "x"), "");
  EXPECT_EQ(IntCall("PropertyError"), 68);
  EXPECT_EQ(IntCall("GetNumProperty", "s", "NoSuchProperty"), 0);
  EXPECT_EQ(IntCall("PropertyError"), 422);

  EXPECT_EQ(IntCall("OpenComm"), 1) << karvex_->Stderr();
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "PortOpen"), 1);
  EXPECT_EQ(client_.SetString(term_, kTerminal, "Output", "SHOW\r"), "");
  EXPECT_EQ(IntCall("PropertyError"), 0);
  EXPECT_NE(peer_.ReadUntil("SHOW\r").find("SHOW\r"), std::string::npos);
  peer_.Write(kScreen);
  ASSERT_TRUE(WaitForScreen("Balance 00012345")) << client_.CallString(term_, "Buffer");
  EXPECT_GE(client_.Signals(), 1);

  EXPECT_EQ(client_.CallString(term_, "Buffer").substr(0, 40), std::string(kScreen).substr(0, 40));
  EXPECT_EQ(client_.CallString(term_, "ScreenField", "nnn", 9, 2, 8), "ABCDEFGH");
  EXPECT_EQ(client_.CallString(term_, "ScreenField", "nnn", 1, 1, 5), "Tarnw");
  // Cells no character reached are zero bytes (U+2400 on the bus); outside the grid, blanks.
  EXPECT_EQ(client_.CallString(term_, "ScreenField", "nnn", 17, 3, 2), "\u2400\u2400");
  EXPECT_EQ(client_.CallString(term_, "ScreenField", "nnn", 79, 30, 4), "    ");
  EXPECT_EQ(client_.CallString(term_, "ScreenField", "nnn", 1, 1, 0), "");
  // Line reads the row below the cursor's, as long as the cursor column plus one.
  EXPECT_EQ(client_.SetInt(term_, kTerminal, "CursorRow", 2), "");
  EXPECT_EQ(client_.SetInt(term_, kTerminal, "CursorColumn", 8), "");
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "CursorRow"), 2);
  EXPECT_EQ(IntCall("GetNumProperty", "s", "CursorRow"), 1);
  EXPECT_EQ(client_.GetString(term_, kTerminal, "Line"), "Account ");

  // A form loaded by writing Screen; fields by index and by name.
  EXPECT_EQ(client_.SetString(term_, kTerminal, "Screen", "ACCOUNT"), "");
  std::string byIndex = FieldPath("n", 2, nullptr), byName = FieldPath(nullptr, 0, "balance");
  EXPECT_EQ(client_.GetString(byIndex, kField, "Value"), "ABCDEFGH");
  EXPECT_EQ(client_.GetString(byIndex, kField, "Name"), "ACCOUNT");
  EXPECT_EQ(client_.GetString(byName, kField, "Value"), "00012345");
  EXPECT_EQ(FieldPath("n", 99, nullptr), FieldPath("n", 3, nullptr));

  // Exit: the caller is answered, the line hangs up and the process ends.
  EXPECT_EQ(client_.Call(kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr), "");
  EXPECT_TRUE(peer_.WaitHangUp(5000));
  EXPECT_EQ(karvex_->Wait(10000), 0) << karvex_->Stderr();
}

TEST_F(KarvexTest, LateBindingWithNamesInAnyCase) {
  ASSERT_NO_FATAL_FAILURE(Start());
  sd_bus_message* r = nullptr;
  ASSERT_EQ(client_.Call(term_, kDispatch, "GetIDsOfNames", &r, "as", 6, "openCOMM", "OUTPUT", "buffer", "screenfield",
                         "propertyerror", "INPUT"),
            "");
  const void* data = nullptr;
  size_t size = 0;
  sd_bus_message_read_array(r, 'i', &data, &size);
  ASSERT_EQ(size, 6 * sizeof(int32_t));
  const int32_t* id = static_cast<const int32_t*>(data);
  EXPECT_EQ(id[0], 83);
  EXPECT_EQ(id[1], 2);
  EXPECT_EQ(id[2], 82);
  EXPECT_EQ(id[3], 92);
  EXPECT_EQ(id[5], 20);
  int32_t open = id[0], output = id[1], buffer = id[2], field = id[3], error = id[4];
  sd_bus_message_unref(r);

  auto invoke = [&](int32_t dispid, uint16_t flags, const char* types, auto... args) {
    sd_bus_message* reply = nullptr;
    std::string e = client_.Call(term_, kDispatch, "Invoke", &reply, types, dispid, flags, args...);
    std::string text = "<" + e + ">";
    if (e.empty()) {
      const char* contents = nullptr;
      sd_bus_message_peek_type(reply, nullptr, &contents);
      text = contents ? contents : "?";
      if (contents && *contents == 's') {
        const char* s = nullptr;
        sd_bus_message_read(reply, "v", "s", &s);
        text = s;
      } else if (contents && (*contents == 'i' || *contents == 'b')) {
        int32_t v = 0;
        sd_bus_message_enter_container(reply, 'v', contents);
        sd_bus_message_read_basic(reply, *contents, &v);
        text = std::to_string(v);
      }
    }
    sd_bus_message_unref(reply);
    return text;
  };
  EXPECT_EQ(invoke(output, 4, "iqav", 1, "s", "x"), "av");   // a put answers an empty value
  EXPECT_EQ(invoke(error, 1, "iqav", 0), "68");
  EXPECT_EQ(invoke(open, 1 | 2, "iqav", 0), "1");
  EXPECT_EQ(invoke(output, 4, "iqav", 1, "s", "PING\r"), "av");
  EXPECT_NE(peer_.ReadUntil("PING\r").find("PING\r"), std::string::npos);
  peer_.Write(kScreen);
  client_.Listen(term_, "Changed");
  ASSERT_TRUE(WaitForScreen("Balance"));
  EXPECT_EQ(invoke(field, 1, "iqav", 3, "n", 9, "i", 2, "s", "8"), "ABCDEFGH");   // kinds coerced
  EXPECT_NE(invoke(buffer, 1, "iqav", 0).find("Account ABCDEFGH"), std::string::npos);
  // The default member is Input: with the automatic loop off, what arrived, taken from the queue.
  sd_bus_message* ignored = nullptr;
  EXPECT_EQ(client_.Call(term_, kTerminal, "SetNumProperty", &ignored, "si", "AutoProcess", 0), "");
  sd_bus_message_unref(ignored);
  peer_.Write("abc");
  std::string input;
  for (int i = 0; i < 50 && input.size() < 3; i++) {
    input += invoke(0, 2, "iqav", 0);
    client_.Pump(50);
  }
  EXPECT_EQ(input, "abc");
  EXPECT_EQ(invoke(field, 1, "iqav", 2, "n", 9, "n", 2), "<org.tarnwick.Error.BadParamCount>");
  EXPECT_EQ(invoke(field, 1, "iqav", 3, "s", "nine", "n", 2, "n", 8), "<org.tarnwick.Error.TypeMismatch>");
  EXPECT_EQ(invoke(999, 1, "iqav", 0), "<org.tarnwick.Error.MemberNotFound>");
  EXPECT_EQ(client_.Call(term_, kDispatch, "GetIDsOfNames", nullptr, "as", 1, "NoSuchMember"), "org.tarnwick.Error.UnknownName");
}

TEST_F(KarvexTest, BusctlAlone) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto run = [](const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  };
  std::string path = run("busctl --user call org.tarnwick.Tarnwick /org/tarnwick/Tarnwick org.tarnwick.Document Terminal");
  ASSERT_EQ(path.substr(0, 3), "o \"") << path;
  path = path.substr(3, path.find('"', 3) - 3);
  EXPECT_EQ(run("busctl --user call org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal OpenComm"), "b true\n");
  run("busctl --user set-property org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal Output s 'SHOW\r'");
  peer_.ReadUntil("SHOW");
  peer_.Write(kScreen);
  std::string screen;
  for (int i = 0; i < 100 && screen.find("Balance") == std::string::npos; i++) {
    screen = run("busctl --user call org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal Buffer");
    usleep(50000);
  }
  EXPECT_NE(screen.find("Account ABCDEFGH open"), std::string::npos) << screen;
  EXPECT_EQ(run("busctl --user get-property org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal Rows"), "i 25\n");
  EXPECT_EQ(run("busctl --user call org.tarnwick.Tarnwick " + path + " org.tarnwick.Dispatch GetIDsOfNames as 1 rows"), "ai 1 35\n");
  std::string intro = run("busctl --user introspect org.tarnwick.Tarnwick " + path);
  for (const char* want : {"org.tarnwick.Terminal", ".ScreenField", ".Changed", "org.tarnwick.Dispatch", ".CursorRow"})
    EXPECT_NE(intro.find(want), std::string::npos) << want << "\n" << intro;
}
