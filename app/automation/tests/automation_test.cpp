// karvex's automation from the outside: the program on Qt's offscreen platform
// with COM1 on a pseudo-terminal, a client on the private session bus that the
// test runs on (dbus-run-session).
#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>
#include <QImage>

#include <signal.h>
#include <sys/inotify.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "app/automation/tests/busclient.h"
#include "app/automation/tests/karvex_process.h"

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
  // display empty: Qt's offscreen platform.
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env = extraEnv_;
    if (!display_.empty())
      env.insert({{"TARNWICK_WINDIR", winDir_}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display_}});
    else
      env.insert({{"TARNWICK_WINDIR", winDir_}, {"QT_QPA_PLATFORM", "offscreen"}});
    return env;
  }
  std::map<std::string, std::string> extraEnv_;   // more for the program's environment

  // Starts karvex normally and waits for its document on the bus.
  void Start() {
    karvex_ = std::make_unique<Karvex>(std::vector<std::string>{}, Env());
    ASSERT_TRUE(client_.WaitForName(kName, 20000)) << karvex_->Stderr();
    term_ = client_.Terminal();
    ASSERT_FALSE(term_.empty()) << karvex_->Stderr();
  }
  int32_t IntCall(const char* member, const char* types = nullptr, const char* arg = nullptr) {
    sd_bus_message* r = nullptr;
    std::string e = arg ? client_.Call(term_, kTerminal, member, &r, types, arg)
                        : client_.Call(term_, kTerminal, member, &r, nullptr);
    if (!e.empty()) {
      ADD_FAILURE() << member << ": " << e;
      return -12345;
    }
    int32_t v = 0;
    char t = 0;
    sd_bus_message_peek_type(r, &t, nullptr);
    if (t == 'i') sd_bus_message_read_basic(r, 'i', &v);
    if (t == 'b') {
      int b;
      sd_bus_message_read_basic(r, 'b', &b);
      v = b;
    }
    if (t == 'n') {
      int16_t n;
      sd_bus_message_read_basic(r, 'n', &n);
      v = n;
    }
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
  std::string winDir_, display_;
  std::unique_ptr<Karvex> karvex_;
  Client client_;
  std::string term_;
};

}   // namespace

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
  // The notice of a change may follow it by a twentieth of a second.
  for (int i = 0; i < 100 && client_.Signals() < 1; ++i) client_.Pump(10);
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

  // Field gives the form record whatever the selector; its Count is the form's.
  sd_bus_message* r = nullptr;
  ASSERT_EQ(client_.Call(term_, kTerminal, "Field", &r, "v", "n", 7), "");
  const char* record = nullptr;
  sd_bus_message_read(r, "o", &record);
  std::string recordPath = record ? record : "";
  sd_bus_message_unref(r);
  EXPECT_EQ(client_.GetNumber(recordPath, kField, "Count"), 3);
  // A field's Value changes with a new snapshot only when it is asked for again.
  peer_.Write("\x1b[2;9HZZZZZZZZ");
  ASSERT_TRUE(WaitForScreen("Account ZZZZZZZZ"));
  EXPECT_EQ(client_.GetString(byIndex, kField, "Value"), "ABCDEFGH");
  EXPECT_EQ(IntCall("Refresh"), -1);
  EXPECT_EQ(client_.GetString(byIndex, kField, "Value"), "ABCDEFGH");
  EXPECT_EQ(client_.GetString(FieldPath("n", 2, nullptr), kField, "Value"), "ZZZZZZZZ");

  // The members that answer without doing anything, and the ones that read back nothing.
  EXPECT_EQ(client_.SetString(term_, kTerminal, "Display", "shown"), "");
  EXPECT_EQ(client_.GetString(term_, kTerminal, "Display"), "");
  EXPECT_EQ(client_.GetString(term_, kTerminal, "Output"), "");
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "ErrorCode"), 0);
  EXPECT_EQ(client_.GetString(term_, kTerminal, "ErrorMessage"), "");
  EXPECT_EQ(client_.GetString(term_, kTerminal, "Screen"), "");
  EXPECT_EQ(IntCall("test"), 0);
  EXPECT_EQ(IntCall("ShowForm"), 1);
  EXPECT_EQ(client_.Call(term_, kTerminal, "Page", nullptr, "n", 5), "");
  EXPECT_EQ(client_.CallString(term_, "ScreenBlock", "nnnn", 1, 1, 10, 10), "");
  EXPECT_EQ(client_.CallString(term_, "TestString"), "");
  // Writing PortOpen false also sets AutoSize and AutoProcess.
  EXPECT_EQ(client_.Call(term_, kTerminal, "SetNumProperty", nullptr, "si", "AutoProcess", 0), "");
  EXPECT_EQ(client_.Call(term_, kProps, "Set", nullptr, "ssv", kTerminal, "PortOpen", "b", 0), "");
  EXPECT_EQ(IntCall("GetNumProperty", "s", "AutoProcess"), 3);
  EXPECT_EQ(IntCall("GetNumProperty", "s", "AutoSize"), -1);
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "PortOpen"), 0);
  EXPECT_EQ(IntCall("OpenComm"), 1);

  // Exit: the caller is answered, the line hangs up and the process ends.
  EXPECT_EQ(client_.Call(kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr), "");
  EXPECT_TRUE(peer_.WaitHangUp(5000));
  EXPECT_EQ(karvex_->Wait(10000), 0) << karvex_->Stderr();
}

// Late binding: a member's id looked up by a name in any case, then Invoke; the
// answer as text ("<error>" for a refusal, "()" for an empty value).
static std::string LateCall(Client& client, const std::string& path, const char* name, uint16_t flags,
                            const std::vector<std::pair<char, std::string>>& args = {}) {
  sd_bus_message* r = nullptr;
  std::string e = client.Call(path, kDispatch, "GetIDsOfNames", &r, "as", 1, name);
  if (!e.empty()) return "<" + e + ">";
  const void* data = nullptr;
  size_t size = 0;
  sd_bus_message_read_array(r, 'i', &data, &size);
  int32_t id = size == sizeof(int32_t) ? *static_cast<const int32_t*>(data) : -1;
  sd_bus_message_unref(r);
  sd_bus_message* m = nullptr;
  sd_bus_message_new_method_call(client.bus(), &m, client.dest().c_str(), path.c_str(), kDispatch, "Invoke");
  sd_bus_message_append(m, "iq", id, flags);
  sd_bus_message_open_container(m, 'a', "v");
  for (auto& [type, value] : args) {
    if (type == 's') sd_bus_message_append(m, "v", "s", value.c_str());
    if (type == 'n') sd_bus_message_append(m, "v", "n", int16_t(std::stoi(value)));
    if (type == 'i') sd_bus_message_append(m, "v", "i", int32_t(std::stoi(value)));
  }
  sd_bus_message_close_container(m);
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int rc = sd_bus_call(client.bus(), m, 10000000, &err, &reply);
  sd_bus_message_unref(m);
  std::string text;
  if (rc < 0) {
    text = std::string("<") + (err.name ? err.name : "failed") + ">";
  } else {
    const char* contents = nullptr;
    sd_bus_message_peek_type(reply, nullptr, &contents);
    std::string kind = contents ? contents : "?";
    sd_bus_message_enter_container(reply, 'v', contents);
    if (kind == "s" || kind == "o") {
      const char* v = nullptr;
      sd_bus_message_read_basic(reply, kind[0], &v);
      text = v ? v : "";
    } else if (kind == "i" || kind == "b") {
      int32_t v = 0;
      sd_bus_message_read_basic(reply, kind[0], &v);
      text = std::to_string(v);
    } else if (kind == "n") {
      int16_t v = 0;
      sd_bus_message_read_basic(reply, 'n', &v);
      text = std::to_string(v);
    } else {
      text = kind == "av" ? "()" : kind;
    }
  }
  sd_bus_error_free(&err);
  sd_bus_message_unref(reply);
  return text;
}

TEST_F(KarvexTest, LateBindingWithNamesInAnyCase) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Ids are the members' places in the table.
  sd_bus_message* r = nullptr;
  ASSERT_EQ(client_.Call(term_, kDispatch, "GetIDsOfNames", &r, "as", 6, "openCOMM", "OUTPUT", "buffer", "screenfield",
                         "propertyerror", "INPUT"),
            "");
  const void* data = nullptr;
  size_t size = 0;
  sd_bus_message_read_array(r, 'i', &data, &size);
  ASSERT_EQ(size, 6 * sizeof(int32_t));
  std::vector<int32_t> ids(static_cast<const int32_t*>(data), static_cast<const int32_t*>(data) + 6);
  sd_bus_message_unref(r);
  EXPECT_EQ(ids, (std::vector<int32_t>{83, 2, 82, 92, 90, 20}));

  constexpr uint16_t kCall = 1, kGet = 2, kPut = 4;
  std::string term = LateCall(client_, kDocPath, "tERMINAL", kCall);
  ASSERT_EQ(term, term_);   // the same view object as the typed Terminal gave
  EXPECT_EQ(LateCall(client_, term, "output", kPut, {{'s', "x"}}), "()");
  EXPECT_EQ(LateCall(client_, term, "PROPERTYERROR", kCall), "68");
  EXPECT_EQ(LateCall(client_, term, "getnumproperty", kCall, {{'s', "NoSuchProperty"}}), "0");
  EXPECT_EQ(LateCall(client_, term, "PropertyError", kCall), "422");
  EXPECT_EQ(LateCall(client_, term, "OpenComm", kCall | kGet), "1");
  EXPECT_EQ(LateCall(client_, term, "Output", kPut, {{'s', "PING\r"}}), "()");
  EXPECT_NE(peer_.ReadUntil("PING\r").find("PING\r"), std::string::npos);
  peer_.Write(kScreen);
  client_.Listen(term_, "Changed");
  ASSERT_TRUE(WaitForScreen("Balance"));
  EXPECT_NE(LateCall(client_, term, "BUFFER", kCall).find("Account ABCDEFGH"), std::string::npos);
  // Arguments of other kinds are coerced to the member's.
  EXPECT_EQ(LateCall(client_, term, "screenField", kCall, {{'n', "9"}, {'i', "2"}, {'s', "8"}}), "ABCDEFGH");
  EXPECT_EQ(LateCall(client_, term, "cursorrow", kPut, {{'s', "2"}}), "()");
  EXPECT_EQ(LateCall(client_, term, "CURSORCOLUMN", kPut, {{'i', "8"}}), "()");
  EXPECT_EQ(LateCall(client_, term, "line", kGet), "Account ");

  // A form, and its fields by number and by name.
  EXPECT_EQ(LateCall(client_, term, "SCREEN", kPut, {{'s', "account"}}), "()");
  std::string second = LateCall(client_, term, "fields", kCall, {{'n', "2"}});
  std::string balance = LateCall(client_, term, "FIELDS", kCall, {{'s', "Balance"}});
  EXPECT_EQ(LateCall(client_, second, "vALUE", kGet), "ABCDEFGH");
  EXPECT_EQ(LateCall(client_, second, "name", kGet), "ACCOUNT");
  EXPECT_EQ(LateCall(client_, balance, "Value", kGet), "00012345");
  EXPECT_EQ(LateCall(client_, balance, "row", kGet), "3");
  std::string record = LateCall(client_, term, "field", kCall, {{'s', "whatever"}});
  EXPECT_EQ(LateCall(client_, record, "COUNT", kGet), "3");

  // The default member (id 0) is Input: with the automatic loop off, what
  // arrived, taken from the queue.
  EXPECT_EQ(LateCall(client_, term, "setnumproperty", kCall, {{'s', "AutoProcess"}, {'i', "0"}}), "1");
  peer_.Write("abc");
  std::string input;
  for (int i = 0; i < 50 && input.size() < 3; i++) {
    sd_bus_message* reply = nullptr;
    if (client_.Call(term, kDispatch, "Invoke", &reply, "iqav", 0, kGet, 0).empty()) {
      const char* s = nullptr;
      if (sd_bus_message_read(reply, "v", "s", &s) > 0 && s) input += s;
    }
    sd_bus_message_unref(reply);
    client_.Pump(50);
  }
  EXPECT_EQ(input, "abc");

  // What the dispatch layer refuses.
  EXPECT_EQ(LateCall(client_, term, "ScreenField", kCall, {{'n', "9"}, {'n', "2"}}),
            "<org.tarnwick.Error.BadParamCount>");
  EXPECT_EQ(LateCall(client_, term, "ScreenField", kCall, {{'s', "nine"}, {'n', "2"}, {'n', "8"}}),
            "<org.tarnwick.Error.TypeMismatch>");
  EXPECT_EQ(LateCall(client_, term, "NoSuchMember", kCall), "<org.tarnwick.Error.UnknownName>");
  EXPECT_EQ(client_.Call(term, kDispatch, "Invoke", nullptr, "iqav", 999, kCall, 0),
            "org.tarnwick.Error.MemberNotFound");
  EXPECT_EQ(LateCall(client_, balance, "Name", kPut, {{'s', "x"}}), "<org.tarnwick.Error.ReadOnly>");

  // Exit by name: the line hangs up and the process ends.
  EXPECT_EQ(LateCall(client_, kDocPath, "EXIT", kCall), "()");
  EXPECT_TRUE(peer_.WaitHangUp(5000));
  EXPECT_EQ(karvex_->Wait(10000), 0) << karvex_->Stderr();
}

TEST_F(KarvexTest, SettingsFileScreenTextAndPropertiesByName) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A second settings file: the one the start wrote, with another line speed.
  {
    std::ifstream in(winDir_ + "/settings.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto [from, to] : {std::pair{"Baud=9600", "Baud=1200"}, std::pair{"DataBits=8", "DataBits=7"},
                            std::pair{"Parity=NONE", "Parity=EVEN"}}) {
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, std::strlen(from), to);
    }
    std::ofstream(winDir_ + "/other.ini") << text;
  }
  // INIFileName loads a file's settings; InitForm applies them.
  EXPECT_EQ(client_.CallString(term_, "GetStrProperty", "s", "Settings"), "9600,n,8,1");
  EXPECT_EQ(client_.GetString(term_, kTerminal, "INIFileName"), "");
  EXPECT_EQ(client_.SetString(term_, kTerminal, "INIFileName", "other.ini"), "");
  EXPECT_EQ(client_.GetString(term_, kTerminal, "INIFileName"), "other.ini");
  EXPECT_EQ(client_.CallString(term_, "GetStrProperty", "s", "Settings"), "9600,n,8,1");
  EXPECT_EQ(IntCall("InitForm"), 1);
  EXPECT_EQ(client_.CallString(term_, "GetStrProperty", "s", "Settings"), "1200,e,7,1");

  // Properties by name, without the forwarders' rules.
  sd_bus_message* r = nullptr;
  ASSERT_EQ(client_.Call(term_, kTerminal, "SetStrProperty", &r, "ss", "Settings", "2400,n,8,1"), "");
  int16_t took = 0;
  sd_bus_message_read(r, "n", &took);
  sd_bus_message_unref(r);
  EXPECT_NE(took, 0);
  EXPECT_EQ(client_.GetString(term_, kTerminal, "Settings"), "2400,n,8,1");
  ASSERT_EQ(client_.Call(term_, kTerminal, "SetStrProperty", &r, "ss", "NoSuchProperty", "x"), "");
  sd_bus_message_read(r, "n", &took);
  sd_bus_message_unref(r);
  EXPECT_EQ(took, 0);
  EXPECT_EQ(IntCall("PropertyError"), 422);
  ASSERT_EQ(client_.Call(term_, kProps, "Get", &r, "ss", kTerminal, "FontSize"), "");
  double size = 0;
  EXPECT_GT(sd_bus_message_read(r, "v", "d", &size), 0);
  sd_bus_message_unref(r);
  EXPECT_GT(size, 0);

  // Display goes through the emulation onto the screen, and reads back empty.
  EXPECT_EQ(client_.SetString(term_, kTerminal, "Display", "Shown \x1b[1mhere\x1b[0m\r\nnext"), "");
  EXPECT_EQ(client_.GetString(term_, kTerminal, "Display"), "");
  EXPECT_EQ(client_.CallString(term_, "ScreenField", "nnn", 1, 1, 10), "Shown here");
  EXPECT_EQ(client_.SetInt(term_, kTerminal, "CursorRow", 1), "");
  EXPECT_EQ(client_.SetInt(term_, kTerminal, "CursorColumn", 4), "");
  EXPECT_EQ(client_.GetString(term_, kTerminal, "CurrentLine"), "next");

  // Terminal again: the same object, one more reference for the caller.
  EXPECT_EQ(client_.Terminal(), term_);
  EXPECT_EQ(client_.Call(term_, kDispatch, "Release", nullptr, nullptr), "");
  EXPECT_EQ(client_.Call(term_, kDispatch, "Release", nullptr, nullptr), "");
  EXPECT_EQ(client_.Call(term_, kDispatch, "Release", nullptr, nullptr), "org.tarnwick.Error.MemberNotFound");
  EXPECT_TRUE(karvex_->Running());   // a program the user started stays
  EXPECT_EQ(client_.Call(kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr), "");
  EXPECT_EQ(karvex_->Wait(10000), 0);

  // The text after the program's name names its settings file; TestString gives it.
  karvex_ = std::make_unique<Karvex>(std::vector<std::string>{"other.ini"}, Env());
  ASSERT_TRUE(client_.WaitForName(kName, 20000)) << karvex_->Stderr();
  term_ = client_.Terminal();
  EXPECT_EQ(client_.CallString(term_, "TestString"), "other.ini");
  EXPECT_EQ(client_.CallString(term_, "GetStrProperty", "s", "Settings"), "1200,e,7,1");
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
  std::string path =
      run("busctl --user call org.tarnwick.Tarnwick /org/tarnwick/Tarnwick org.tarnwick.Document Terminal");
  ASSERT_EQ(path.substr(0, 3), "o \"") << path;
  path = path.substr(3, path.find('"', 3) - 3);
  const std::string call = "busctl --user call org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal ";
  const std::string set = "busctl --user set-property org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal ";
  EXPECT_EQ(run(set + "Output s x"), "");
  EXPECT_EQ(run(call + "PropertyError"), "i 68\n");
  EXPECT_EQ(run(call + "GetNumProperty s NoSuchProperty"), "i 0\n");
  EXPECT_EQ(run(call + "PropertyError"), "i 422\n");
  EXPECT_EQ(run(call + "OpenComm"), "b true\n");
  run("busctl --user set-property org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal Output s 'SHOW\r'");
  peer_.ReadUntil("SHOW");
  peer_.Write(kScreen);
  std::string screen;
  for (int i = 0; i < 100 && screen.find("Balance") == std::string::npos; i++) {
    screen = run("busctl --user call org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal Buffer");
    usleep(50000);
  }
  EXPECT_NE(screen.find("Account ABCDEFGH open"), std::string::npos) << screen;
  EXPECT_EQ(run(call + "ScreenField nnn 9 2 8"), "s \"ABCDEFGH\"\n");
  EXPECT_EQ(run(set + "CursorRow i 2") + run(set + "CursorColumn i 8"), "");
  EXPECT_EQ(run("busctl --user get-property org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal Line"),
            "s \"Account \"\n");
  // A form, and a field by number and by name.
  EXPECT_EQ(run(set + "Screen s ACCOUNT"), "");
  for (auto [selector, value] : {std::pair{"n 2", "ABCDEFGH"}, std::pair{"s balance", "00012345"}}) {
    std::string field = run(call + "Fields v " + selector);
    ASSERT_EQ(field.substr(0, 3), "o \"") << field;
    field = field.substr(3, field.find('"', 3) - 3);
    EXPECT_EQ(run("busctl --user get-property org.tarnwick.Tarnwick " + field + " org.tarnwick.Field Value"),
              std::string("s \"") + value + "\"\n");
  }
  // Late binding: GetNumProperty is member 87.
  EXPECT_EQ(
      run("busctl --user call org.tarnwick.Tarnwick " + path + " org.tarnwick.Dispatch Invoke iqav 87 1 1 s Rows"),
      "v i 25\n");
  EXPECT_EQ(run("busctl --user get-property org.tarnwick.Tarnwick " + path + " org.tarnwick.Terminal Rows"), "i 25\n");
  EXPECT_EQ(run("busctl --user call org.tarnwick.Tarnwick " + path + " org.tarnwick.Dispatch GetIDsOfNames as 1 rows"),
            "ai 1 35\n");
  std::string intro = run("busctl --user introspect org.tarnwick.Tarnwick " + path);
  for (const char* want : {"org.tarnwick.Terminal", ".ScreenField", ".Changed", "org.tarnwick.Dispatch", ".CursorRow"})
    EXPECT_NE(intro.find(want), std::string::npos) << want << "\n" << intro;
  if (system("command -v gdbus >/dev/null") == 0) {
    std::string g = run("gdbus introspect --session --dest org.tarnwick.Tarnwick --object-path " + path);
    for (const char* want : {"interface org.tarnwick.Terminal", "ScreenField(in  n arg1,", "readwrite i CursorRow",
                             "Changed();", "Invoke(in  i dispid,"})
      EXPECT_NE(g.find(want), std::string::npos) << want << "\n" << g;
  }
  EXPECT_EQ(run("busctl --user call org.tarnwick.Tarnwick /org/tarnwick/Tarnwick org.tarnwick.Document Exit"), "");
  EXPECT_TRUE(peer_.WaitHangUp(5000));
  EXPECT_EQ(karvex_->Wait(10000), 0) << karvex_->Stderr();
}

TEST_F(KarvexTest, BadInputIsRefusedAndNothingBreaks) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(IntCall("OpenComm"), 1);
  // Every member, every kind of call, with too many arguments and with a value
  // of a kind no member takes: dispatch errors, nothing else.
  for (int32_t id = 0; id <= 99; id++) {
    for (uint16_t flags : {uint16_t(1), uint16_t(2), uint16_t(4)}) {
      std::string e = client_.Call(term_, kDispatch, "Invoke", nullptr, "iqav", id, flags, 5, "s", "a", "s", "b", "s",
                                   "c", "s", "d", "s", "e");
      EXPECT_EQ(e.rfind("org.tarnwick.Error.", 0), 0u) << "id " << id << " flags " << flags << ": " << e;
    }
  }
  // One to four values of a kind no member takes (a list of strings): for every
  // member, as many arguments as it may want, all of the wrong kind.
  auto invokeWithLists = [&](int32_t id, uint16_t flags, int count) {
    sd_bus_message* m = nullptr;
    sd_bus_message_new_method_call(client_.bus(), &m, kName, term_.c_str(), kDispatch, "Invoke");
    sd_bus_message_append(m, "iq", id, flags);
    sd_bus_message_open_container(m, 'a', "v");
    for (int k = 0; k < count; k++) sd_bus_message_append(m, "v", "as", 1, "x");
    sd_bus_message_close_container(m);
    sd_bus_error e = SD_BUS_ERROR_NULL;
    int r = sd_bus_call(client_.bus(), m, 5000000, &e, nullptr);
    sd_bus_message_unref(m);
    std::string name = r < 0 && e.name ? e.name : "<answered>";
    sd_bus_error_free(&e);
    return name;
  };
  for (int32_t id = 0; id <= 99; id++)
    for (uint16_t flags : {uint16_t(1), uint16_t(2), uint16_t(4)})
      for (int count = 1; count <= 4; count++) {
        std::string e = invokeWithLists(id, flags, count);
        EXPECT_EQ(e.rfind("org.tarnwick.Error.", 0), 0u)
            << "id " << id << " flags " << flags << " x" << count << ": " << e;
      }
  // Numbers where numbers are due get text that is none, out-of-range numbers.
  for (const char* prop : {"Rows", "Columns", "CursorRow", "InBufferSize", "FontSize", "Echo", "ErrorCode"}) {
    EXPECT_EQ(client_.SetString(term_, kTerminal, prop, "lots"), "org.tarnwick.Error.TypeMismatch") << prop;
    EXPECT_EQ(client_.Call(term_, kProps, "Set", nullptr, "ssv", kTerminal, prop, "t", uint64_t(1) << 40),
              "org.tarnwick.Error.Overflow")
        << prop;
  }
  EXPECT_EQ(client_.Call(term_, kTerminal, "ScreenField", nullptr, "nn", 1, 1), "org.tarnwick.Error.BadParamCount");
  EXPECT_EQ(client_.Call(term_, kTerminal, "ScreenField", nullptr, "iii", 1, 1, 40000), "org.tarnwick.Error.Overflow");
  EXPECT_EQ(client_.Call(term_, kTerminal, "Page", nullptr, "s", "five"), "org.tarnwick.Error.TypeMismatch");
  EXPECT_EQ(client_.Call(term_, kTerminal, "Fields", nullptr, "v", "as", 0), "org.tarnwick.Error.TypeMismatch");
  EXPECT_EQ(client_.Call(term_, kTerminal, "Fields", nullptr, nullptr), "org.tarnwick.Error.BadParamCount");
  EXPECT_EQ(client_.Call(term_, kTerminal, "SetNumProperty", nullptr, "ss", "Rows", "many"),
            "org.tarnwick.Error.TypeMismatch");
  EXPECT_EQ(client_.Call(term_, kTerminal, "Buffer", nullptr, "s", "x"), "org.tarnwick.Error.BadParamCount");
  EXPECT_EQ(client_.SetString(term_, kTerminal, "Output", "\u6f22"), "org.tarnwick.Error.TypeMismatch");

  // NUL and non-ASCII text reach the line as their bytes.
  EXPECT_EQ(client_.SetString(term_, kTerminal, "Output", "a\u2400b\u00e9\u20ac|"), "");
  EXPECT_EQ(peer_.ReadUntil("|"), std::string("a\0b\xe9\x80|", 6));
  peer_.Write(std::string("x\0y\xe9\r\n", 6));
  client_.Listen(term_, "Changed");
  ASSERT_TRUE(WaitForScreen("y\u00e9"));

  // Strings of 1 MiB wherever a member takes text.
  std::string big(1 << 20, 'M');
  for (const char* prop : {"Display", "Screen", "ParityReplace", "FontName", "Line", "Output", "INIFileName"})
    EXPECT_EQ(client_.SetString(term_, kTerminal, prop, big), "") << prop;
  EXPECT_EQ(client_.Call(term_, kTerminal, "GetNumProperty", nullptr, "s", big.c_str()), "");
  EXPECT_EQ(IntCall("PropertyError"), 422);
  EXPECT_EQ(client_.Call(term_, kTerminal, "SetStrProperty", nullptr, "ss", big.c_str(), big.c_str()), "");
  EXPECT_EQ(client_.Call(term_, kTerminal, "Fields", nullptr, "v", "s", big.c_str()), "");
  EXPECT_EQ(client_.Call(term_, kTerminal, "TransmitTest", nullptr, "s", big.c_str()), "");
  EXPECT_NE(peer_.ReadUntil("OPH", 20000).find("OPH"), std::string::npos);

  // A client that leaves holding objects takes its references with it.
  {
    Client other;
    std::string t = other.Terminal();
    ASSERT_FALSE(t.empty());
    sd_bus_message* r = nullptr;
    EXPECT_EQ(other.Call(t, kTerminal, "Field", &r, "v", "s", "x"), "");
    sd_bus_message_unref(r);
    EXPECT_EQ(other.Call(t, kTerminal, "Fields", &r, "v", "n", 1), "");
    sd_bus_message_unref(r);
  }
  client_.Pump(300);
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "Rows"), 25);
  EXPECT_TRUE(karvex_->Running());
  EXPECT_EQ(client_.Call(kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr), "");
  EXPECT_EQ(karvex_->Wait(20000), 0) << karvex_->Stderr();   // under the sanitizer build: no leak either
}

TEST_F(KarvexTest, ACallToTheNameStartsTheProgramWithoutAWindow) {
  // On a real display, where a window would show.
  Display display;
  ASSERT_TRUE(display.Start()) << "Xvfb did not start";
  display_ = display.name();
  // A normal start writes the service files, and shows its window.
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> shown;
  for (int i = 0; i < 100 && shown.empty(); i++) {
    usleep(100000);
    shown = display.VisibleWindows();
  }
  EXPECT_FALSE(shown.empty()) << "a normal start shows no window";
  EXPECT_EQ(client_.Call(kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr), "");
  ASSERT_EQ(karvex_->Wait(20000), 0);
  karvex_.reset();
  const char* xdg = getenv("XDG_DATA_HOME");
  ASSERT_TRUE(xdg);
  for (const char* name : {"org.tarnwick.Tarnwick", "org.tarnwick.Terminal"})
    EXPECT_EQ(access((std::string(xdg) + "/dbus-1/services/" + name + ".service").c_str(), R_OK), 0) << name;

  // The bus starts programs with its own environment: give it this test's.
  sd_bus_message* m = nullptr;
  sd_bus_message_new_method_call(client_.bus(), &m, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "UpdateActivationEnvironment");
  // Under the sanitizer build its reports go to files beside the Windows directory.
  const char* asan = getenv("ASAN_OPTIONS");
  std::string reports = winDir_ + "-sanitizer";
  std::string asanOptions = std::string(asan && *asan ? asan : "") + (asan && *asan ? ":" : "") + "log_path=" + reports;
  sd_bus_message_append(m, "a{ss}", 5, "TARNWICK_WINDIR", winDir_.c_str(), "QT_QPA_PLATFORM", "xcb", "DISPLAY",
                        display_.c_str(), "TARNWICK_BUILD", BuildDir().c_str(), "ASAN_OPTIONS", asanOptions.c_str());
  ASSERT_GE(sd_bus_call(client_.bus(), m, 5000000, nullptr, nullptr), 0);
  sd_bus_message_unref(m);

  ASSERT_FALSE(client_.WaitForName(kName, 100));
  term_ = client_.Terminal();   // the call starts karvex
  ASSERT_FALSE(term_.empty());
  uint32_t pid = 0;
  sd_bus_message* r = nullptr;
  ASSERT_GE(sd_bus_call_method(client_.bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixProcessID", nullptr, &r, "s", kName),
            0);
  sd_bus_message_read(r, "u", &pid);
  sd_bus_message_unref(r);
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_NE(args.find(std::string("\0-Automation", 12)), std::string::npos) << args;
  // This build's program, from the service file the normal start wrote (the bus
  // must read this test's XDG_DATA_HOME, not the user's folder).
  char exe[4096] = {}, want[4096] = {};
  EXPECT_GT(readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1), 0);
  EXPECT_TRUE(realpath((BuildDir() + "/bin/karvex").c_str(), want));
  EXPECT_STREQ(exe, want);
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "Rows"), 25);
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "Height") > 0, true);
  // The Terminal factory makes objects without a window or a control.
  EXPECT_EQ(client_.Call("/org/tarnwick/Terminal", "org.tarnwick.ClassFactory", "CreateInstance", &r, nullptr), "");
  const char* lone = nullptr;
  sd_bus_message_read(r, "o", &lone);
  std::string lonePath = lone ? lone : "";
  sd_bus_message_unref(r);
  EXPECT_EQ(client_.GetNumber(lonePath, kTerminal, "Rows"), 0);
  EXPECT_EQ(client_.CallString(lonePath, "Buffer"), "");
  EXPECT_EQ(IntCall("OpenComm"), 1);   // the view's own object is still there
  EXPECT_EQ(client_.Call(lonePath, kDispatch, "Release", nullptr, nullptr), "");
  // A document and its terminal made for clients, the port open: still no window shows.
  client_.Pump(300);
  EXPECT_EQ(display.VisibleWindows(), std::vector<std::string>{});

  // The process lives for its clients: the last reference given back ends it.
  EXPECT_EQ(client_.Call(term_, kDispatch, "Release", nullptr, nullptr), "");
  bool gone = false;
  for (int i = 0; i < 200 && !gone; i++) {
    gone = kill(pid_t(pid), 0) != 0;
    usleep(50000);
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(peer_.WaitHangUp(5000));
  std::string report = reports + "." + std::to_string(pid);
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "") << "the process the bus started reported:\n" << text;
  unlink(report.c_str());
}

TEST_F(KarvexTest, ThePythonExamplePrintsAField) {
  if (system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-dbus or python3-gi missing";
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string out;
  std::thread script([&] {
    std::string cmd =
        std::string("/usr/bin/python3 ") + TARNWICK_SOURCE_DIR +
        "/examples/screen_client.py --command 'SHOW\\r' --wait-for Balance --form ACCOUNT --field BALANCE 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  });
  std::string got = peer_.ReadUntil("SHOW\r", 15000);
  peer_.Write(kScreen);
  script.join();
  EXPECT_NE(got.find("SHOW\r"), std::string::npos);
  EXPECT_EQ(out, "00012345\n");
}

TEST_F(KarvexTest, ASecondInstanceIsReachedByItsOwnName) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Karvex second({}, Env());
  std::string own = "org.tarnwick.Tarnwick.P" + std::to_string(second.pid());
  ASSERT_TRUE(client_.WaitForName(own, 20000)) << second.Stderr();
  Client other;
  other.SetDestination(own);
  std::string term = other.Terminal();
  ASSERT_FALSE(term.empty());
  EXPECT_EQ(other.SetInt(term, kTerminal, "CursorRow", 3), "");
  EXPECT_EQ(other.GetNumber(term, kTerminal, "CursorRow"), 3);
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "CursorRow"), 2);   // the first instance is untouched
  EXPECT_EQ(other.Call(kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr), "");
  EXPECT_EQ(second.Wait(20000), 0);
}

TEST_F(KarvexTest, WithoutASessionBus) {
  std::map<std::string, std::string> env = Env();
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent-tarnwick-bus/bus";
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  };
  // A normal start still brings up the terminal; automation is off, said once.
  {
    Karvex normal({}, env);
    for (int i = 0; i < 200 && normal.Running() && normal.Stderr().find("automation") == std::string::npos; i++)
      usleep(100 * 1000);
    usleep(500 * 1000);
    EXPECT_TRUE(normal.Running()) << normal.Stderr();
    std::string err = normal.Stderr();
    EXPECT_EQ(count(err, "automation is not available"), 1) << err;
    EXPECT_EQ(count(err, "msgbox"), 0) << err;
  }
  // Started for automation there is no one to serve: string 100, and the end.
  Karvex automated({"-Automation"}, env);
  int status = automated.Wait(20000);
  EXPECT_NE(status, -1) << "still running";
  EXPECT_NE(status, 0);
  EXPECT_EQ(count(automated.Stderr(), "msgbox \"Tarnwick\" \"OLE 2.0 initialization failed."), 1) << automated.Stderr();
}

// The document as an item of a container's: its extent, and its picture as a
// PNG of the size asked, which a real decoder reads back.
TEST_F(KarvexTest, TheServerItemGivesItsExtentAndAPicture) {
  Start();
  const char* item = "org.tarnwick.ServerItem";
  sd_bus_message* r = nullptr;
  ASSERT_EQ(client_.Call("/org/tarnwick/Tarnwick", item, "GetExtent", &r, "i", int32_t(1)), "");
  int32_t cx = 0, cy = 0;
  ASSERT_GE(sd_bus_message_read(r, "(ii)", &cx, &cy), 0);
  sd_bus_message_unref(r);
  EXPECT_EQ(cx, 3000);
  EXPECT_EQ(cy, 3000);
  // Other aspects have none, as the framework answers.
  EXPECT_EQ(client_.Call("/org/tarnwick/Tarnwick", item, "GetExtent", nullptr, "i", int32_t(4)),
            "org.tarnwick.Error.NoPicture");

  struct Case {
    int32_t width, height;
  };
  for (Case c : {Case{300, 200}, Case{1, 1}, Case{700, 90}}) {
    r = nullptr;
    ASSERT_EQ(client_.Call("/org/tarnwick/Tarnwick", item, "Draw", &r, "iii", int32_t(1), c.width, c.height), "");
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_GE(sd_bus_message_read_array(r, 'y', &data, &size), 0);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(static_cast<const uchar*>(data), int(size), "PNG")) << c.width << "x" << c.height;
    sd_bus_message_unref(r);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    // Without an inserted object the document draws nothing: every pixel clear.
    bool blank = true;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) blank = blank && qAlpha(picture.pixel(x, y)) == 0;
    EXPECT_TRUE(blank);
  }
  for (Case c : {Case{0, 10}, Case{10, -1}, Case{2049, 10}})
    EXPECT_EQ(client_.Call("/org/tarnwick/Tarnwick", item, "Draw", nullptr, "iii", int32_t(1), c.width, c.height),
              "org.freedesktop.DBus.Error.InvalidArgs");
}

// With an object inserted (an xterm, then closed with Esc), the picture holds
// the object's last picture in its rectangle, (10,10)-(1010,1010) of 3000.
TEST_F(KarvexTest, TheServerItemDrawsAnInsertedObjectInItsRectangle) {
  Display display;
  ASSERT_TRUE(display.Start()) << "Xvfb did not start";
  display_ = display.name();
  const std::string apps = winDir_ + "/xdg/applications";
  ASSERT_EQ(system(("mkdir -p " + apps).c_str()), 0);
  std::ofstream(apps + "/xterm.desktop") << "[Desktop Entry]\nName=XTerm\nX-Tarnwick-Embed=xterm -into %w -e /bin/sh\n";
  extraEnv_ = {{"XDG_DATA_DIRS", winDir_ + "/xdg"}, {"SHELL", "/bin/sh"}};
  Start();
  auto xdo = [&](const std::string& args) {
    std::string cmd = "DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    return out;
  };
  auto waitFor = [&](const std::string& search) {
    std::string id;
    for (int i = 0; i < 100 && id.empty(); ++i) {
      id = xdo("search --onlyvisible " + search);
      if (id.empty()) usleep(100000);
    }
    return id.substr(0, id.find('\n'));
  };
  std::string main = waitFor("--name '^Tarnwick( - .*)?$'");
  ASSERT_FALSE(main.empty()) << karvex_->Stderr();
  // Edit > Insert New Object with the keys; a loaded machine may open the
  // menu later than the next key comes, so the keys are tried again.
  std::string dialog;
  for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
    xdo("windowfocus --sync " + main + " key alt+e");
    usleep(500000);
    xdo("key o");
    for (int i = 0; i < 30 && dialog.empty(); ++i) {
      dialog = xdo("search --onlyvisible --name '^Insert Object$'");
      if (dialog.empty()) usleep(100000);
    }
    if (dialog.empty()) xdo("key Escape");
  }
  dialog = dialog.substr(0, dialog.find('\n'));
  ASSERT_FALSE(dialog.empty()) << karvex_->Stderr();
  xdo("windowfocus --sync " + dialog + " key Return");
  ASSERT_FALSE(waitFor("--class xterm").empty()) << karvex_->Stderr();
  usleep(500000);

  // 600 x 300: the rectangle is (2,1)-(202,101); the xterm's white fills most of it.
  auto expectPicture = [&](const char* when) {
    SCOPED_TRACE(when);
    sd_bus_message* r = nullptr;
    ASSERT_EQ(client_.Call("/org/tarnwick/Tarnwick", "org.tarnwick.ServerItem", "Draw", &r, "iii", int32_t(1),
                           int32_t(600), int32_t(300)),
              "");
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_GE(sd_bus_message_read_array(r, 'y', &data, &size), 0);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(static_cast<const uchar*>(data), int(size), "PNG"));
    sd_bus_message_unref(r);
    int inside = 0, white = 0, outside = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 600; ++x) {
        const bool in = x >= 2 && x < 202 && y >= 1 && y < 101;
        const QRgb p = picture.pixel(x, y);
        if (in) {
          inside += qAlpha(p) == 255;
          white += (p & 0xFFFFFF) == 0xFFFFFF;
        } else {
          outside += qAlpha(p) != 0;
        }
      }
    EXPECT_EQ(inside, 200 * 100) << "the object's rectangle is not all drawn";
    EXPECT_GT(white, 200 * 100 / 2) << "not the xterm's picture";
    EXPECT_EQ(outside, 0) << "drawn outside the object's rectangle";
  };
  expectPicture("while it runs");
  xdo("key Escape");
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    closed = xdo("search --onlyvisible --class xterm").empty();
    if (!closed) usleep(100000);
  }
  EXPECT_TRUE(closed) << "Esc did not close the xterm";
  expectPicture("after Esc closed it");
}

// In place inside a container's window (a plain X window here), the document
// is on the bus too: Terminal works, and Exit with the port open closes the
// port before the process ends.
TEST_F(KarvexTest, InPlaceExitClosesThePortFirst) {
  Display display;
  ASSERT_TRUE(display.Start()) << "Xvfb did not start";
  display_ = display.name();
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t container = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, container, screen->root, 0, 0, 640, 480, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c, container);
  xcb_flush(c);

  karvex_ = std::make_unique<Karvex>(std::vector<std::string>{"-Embedding", "-into", std::to_string(container)}, Env());
  ASSERT_TRUE(client_.WaitForName(kName, 20000)) << karvex_->Stderr();
  term_ = client_.Terminal();
  ASSERT_FALSE(term_.empty()) << karvex_->Stderr();
  EXPECT_EQ(client_.Terminal(), term_);
  EXPECT_EQ(IntCall("OpenComm"), 1) << karvex_->Stderr();
  peer_.Write("in place\r\n");
  EXPECT_TRUE(WaitForScreen("in place"));
  EXPECT_EQ(client_.Call(kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr), "");
  EXPECT_TRUE(peer_.WaitHangUp(5000));
  EXPECT_EQ(karvex_->Wait(10000), 0);
  xcb_disconnect(c);
}

namespace {

// A wait started on the bus: its answer and when it came.
struct AsyncWait {
  sd_bus_slot* slot = nullptr;
  bool done = false;
  std::string error;
  int result = -1;
  std::chrono::steady_clock::time_point at;
  static int Reply(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* w = static_cast<AsyncWait*>(self);
    w->done = true;
    w->at = std::chrono::steady_clock::now();
    if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
      w->error = e->name ? e->name : "error";
    } else {
      sd_bus_message_read(m, "b", &w->result);
    }
    return 0;
  }
  ~AsyncWait() { sd_bus_slot_unref(slot); }
};

}   // namespace

// Two clients wait at once while a flood runs: WaitFor sees its text in what
// arrives (however it is split), WaitQuiet answers only once the flood is over,
// a third client is answered meanwhile, and a text that never comes times out.
TEST_F(KarvexTest, WaitForAndWaitQuietAnswerLaterForSeveralClients) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(IntCall("OpenComm"), 1) << karvex_->Stderr();
  Client a, b;
  AsyncWait forText, forQuiet, never;
  ASSERT_GE(sd_bus_call_method_async(a.bus(), &forText.slot, kName, term_.c_str(), kTerminal, "WaitFor",
                                     AsyncWait::Reply, &forText, "si", "BOOT-DONE>", 20000),
            0);
  ASSERT_GE(sd_bus_call_method_async(b.bus(), &forQuiet.slot, kName, term_.c_str(), kTerminal, "WaitQuiet",
                                     AsyncWait::Reply, &forQuiet, "ii", 400, 20000),
            0);
  ASSERT_GE(sd_bus_call_method_async(b.bus(), &never.slot, kName, term_.c_str(), kTerminal, "WaitFor", AsyncWait::Reply,
                                     &never, "si", "NEVER-SEEN", 600),
            0);
  a.Pump(50);
  b.Pump(50);

  std::thread flood([&] {
    std::string line(78, 'x');
    line += "\r\n";
    std::string burst;
    for (int i = 0; i < 3000; ++i) burst += line;   // about 240 KB
    peer_.Write(burst);
    peer_.Write("BOOT-");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer_.Write("DONE> \r\n");
  });
  // Other calls are served while the waits are pending.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "PortOpen"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  flood.join();
  const auto floodEnd = std::chrono::steady_clock::now();
  for (int i = 0; i < 400 && !(forText.done && forQuiet.done && never.done); ++i) {
    a.Pump(10);
    b.Pump(10);
  }
  ASSERT_TRUE(forText.done && forQuiet.done && never.done) << karvex_->Stderr();
  EXPECT_EQ(forText.error, "");
  EXPECT_EQ(forText.result, 1);
  EXPECT_EQ(forQuiet.error, "");
  EXPECT_EQ(forQuiet.result, 1);
  EXPECT_GE(forQuiet.at - floodEnd, std::chrono::milliseconds(300)) << "quiet before the flood was over";
  EXPECT_EQ(never.result, 0);

  // A text already on the screen is found at once; the time-out gives false.
  auto waitFor = [&](const char* text) {
    sd_bus_message* r = nullptr;
    EXPECT_EQ(client_.Call(term_, kTerminal, "WaitFor", &r, "si", text, 0), "");
    int found = -1;
    if (r) sd_bus_message_read(r, "b", &found);
    sd_bus_message_unref(r);
    return found;
  };
  EXPECT_EQ(waitFor("BOOT-DONE>"), 1);
  EXPECT_EQ(waitFor("ABSENT"), 0);
  // A prompt that ends in a blank, already shown: the screen's text drops the
  // blanks at the ends of rows, and the prompt is found all the same.
  peer_.Write("board login: ");
  sd_bus_message* r = nullptr;
  ASSERT_EQ(client_.Call(term_, kTerminal, "WaitFor", &r, "si", "login:", 5000), "");   // it has arrived
  sd_bus_message_unref(r);
  EXPECT_EQ(waitFor("login: "), 1);
  EXPECT_EQ(waitFor("login:  x"), 0);
}

// examples/boot_board.py against a scripted board on the pty: a boot loader
// counting down, its prompt, a boot log, the login and the password prompt.
TEST_F(KarvexTest, TheBootBoardExampleBootsAndLogsIn) {
  if (system("/usr/bin/python3 -c 'import dbus' 2>/dev/null") != 0) GTEST_SKIP() << "python3-dbus missing";
  ASSERT_NO_FATAL_FAILURE(Start());
  std::string out;
  std::thread script([&] {
    std::string cmd = std::string("TARNWICK_BOARD_PASSWORD=s3cret /usr/bin/python3 ") + TARNWICK_SOURCE_DIR +
                      "/examples/boot_board.py --timeout 15 --command 'bootm 0x80000' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  });
  std::string heard;
  auto expect = [&](const std::string& want) {
    std::string got = peer_.ReadUntil(want, 15000);
    heard += got;
    return got.find(want) != std::string::npos;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  peer_.Write("\r\nU-Boot 2027.01 (Jan 04 2027)\r\nDRAM: 512 MiB\r\nHit any key to stop autoboot:  3 ");
  EXPECT_TRUE(expect(" "));
  peer_.Write("\r\n=> ");
  EXPECT_TRUE(expect("bootm 0x80000\r"));
  std::string log;
  for (int i = 0; i < 400; ++i)
    log += "[    " + std::to_string(i) + ".000000] probing device " + std::to_string(i) + "\r\n";
  peer_.Write(log);
  peer_.Write("\r\nboard login: ");
  EXPECT_TRUE(expect("root\r"));
  peer_.Write("root\r\nPassword: ");
  EXPECT_TRUE(expect("s3cret\r"));
  peer_.Write("\r\nLast login: never\r\n# ");
  script.join();
  EXPECT_EQ(out, "logged in as root\n") << heard << karvex_->Stderr();
}

namespace {

// Of /proc/PID: resident memory in KiB, and processor time used in ms.
long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

long CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> f;
  std::string word;
  for (size_t i = close + 2; i <= all.size(); i++) {
    if (i == all.size() || all[i] == ' ') {
      f.push_back(word);
      word.clear();
    } else {
      word += all[i];
    }
  }
  // Fields after the name: state is 0, utime 11, stime 12.
  if (f.size() < 13) return -1;
  return (std::atol(f[11].c_str()) + std::atol(f[12].c_str())) * 1000 / sysconf(_SC_CLK_TCK);
}

// Runs a command line through the shell; what it printed (standard error too).
std::string Output(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}   // namespace

TEST_F(KarvexTest, ABurstOfClientsThatLeftCostsNothingAfterwards) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (int i = 0; i < 20; i++) EXPECT_EQ(client_.Call(term_, kProps, "GetAll", nullptr, "s", kTerminal), "");
  usleep(500 * 1000);
  [[maybe_unused]] const long before = ResidentKiB(karvex_->pid());
  ASSERT_GT(before, 0);
  // 300 clients send 200 GetAll each, without waiting for answers, and leave.
  std::vector<sd_bus*> clients;
  for (int i = 0; i < 300; i++) {
    sd_bus* c = nullptr;
    ASSERT_GE(sd_bus_open_user(&c), 0);
    for (int k = 0; k < 200; k++) {
      sd_bus_message* m = nullptr;
      sd_bus_message_new_method_call(c, &m, kName, term_.c_str(), kProps, "GetAll");
      sd_bus_message_append(m, "s", kTerminal);
      sd_bus_send(c, m, nullptr);
      sd_bus_message_unref(m);
    }
    sd_bus_flush(c);
    clients.push_back(c);
  }
  for (sd_bus* c : clients) sd_bus_flush_close_unref(c);
  [[maybe_unused]] const int64_t left = NowMs();
  // The next call of a client that stayed is answered soon: not after the
  // 60000 calls of clients that have gone (the bound is loose, for a loaded
  // machine and the sanitizers; a program that answered the burst first takes
  // far longer).
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "Rows"), 25);
#ifndef __SANITIZE_ADDRESS__   // sanitized, reading the departed calls alone takes seconds on a loaded machine
  EXPECT_LT(NowMs() - left, 5000);
#endif
  // Then the program is idle, and the memory of the burst has been given back.
  usleep(300 * 1000);
  long cpu = CpuMs(karvex_->pid());
  usleep(2000 * 1000);
  EXPECT_LT(CpuMs(karvex_->pid()) - cpu, 200) << "ms of processor time in 2 s after the burst";
#ifndef __SANITIZE_ADDRESS__   // the sanitizer keeps freed memory in quarantine on purpose
  long after = ResidentKiB(karvex_->pid());
  EXPECT_LT(after - before, 12 * 1024) << "KiB: " << before << " before the burst, " << after << " after";
#endif
  EXPECT_TRUE(karvex_->Running());
}

TEST_F(KarvexTest, AMessageBoxRaisedByOneCallLeavesTheOthersAnswered) {
  Display display;
  ASSERT_TRUE(display.Start()) << "Xvfb did not start";
  display_ = display.name();
  ASSERT_NO_FATAL_FAILURE(Start());
  // One client writes a form the file lacks: the program shows its box and
  // waits for a person.
  std::string first = "<none>";
  std::thread boxed([&] {
    Client c;
    first = c.SetString(term_, kTerminal, "Screen", "NoSuchForm");
  });
  // The box: the program's other visible window (named for the program, or not at all).
  std::string list = "DISPLAY=" + display.name() +
                     " xdotool search --onlyvisible --class karvex 2>/dev/null | while read w; do"
                     " case \"$(DISPLAY=" +
                     display.name() + " xdotool getwindowname $w)\" in ''|karvex) echo $w;; esac; done";
  auto boxes = [&] { return Output(list); };
  std::string box;
  for (int i = 0; i < 200 && box.empty(); i++) {
    usleep(100 * 1000);
    box = boxes();
  }
  if (box.empty()) boxed.detach();
  ASSERT_FALSE(box.empty()) << "no box came up";
  box = box.substr(0, box.find('\n'));
  // Another client is answered at once, with Busy.
  int64_t start = NowMs();
  EXPECT_EQ(client_.Call(term_, kProps, "Get", nullptr, "ss", kTerminal, "Rows"), "org.tarnwick.Error.Busy");
  EXPECT_LT(NowMs() - start, 1000);
  EXPECT_EQ(first, "<none>");   // the first still waits for its box
  // Once the box is answered, the first call ends and the others are served.
  std::string press = "DISPLAY=" + display.name() + " xdotool windowfocus --sync " + box + " key Return 2>/dev/null";
  for (int i = 0; i < 50 && first == "<none>"; i++) {
    if (system(press.c_str()) != 0) {
    }
    usleep(200 * 1000);
  }
  boxed.join();
  EXPECT_EQ(first, "");
  EXPECT_EQ(client_.GetNumber(term_, kTerminal, "Rows"), 25);
}

// The example's defaults are for the demo's shell: here the peer plays the
// shell. The port is open already, and the example leaves it so: opening again
// would close it first, and hang up the program on it.
TEST_F(KarvexTest, ThePythonExampleWithItsDefaultsLeavesAnOpenPortOpen) {
  if (system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-dbus or python3-gi missing";
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(IntCall("OpenComm"), 1);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, peer_.SlavePath().c_str(), IN_OPEN | IN_CLOSE), 0);
  std::string out;
  std::thread script(
      [&] { out = Output(std::string("/usr/bin/python3 ") + TARNWICK_SOURCE_DIR + "/examples/screen_client.py"); });
  std::string got = peer_.ReadUntil("echo\r", 15000);
  peer_.Write(got + "\x1b[H\x1b[J" + kScreen);   // the echo, then what the command prints
  script.join();
  EXPECT_NE(got.find("printf 'Balance %08d' 12345"), std::string::npos) << got;
  EXPECT_EQ(out, "00012345\n");
  char events[4096];
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the port was closed and opened again";
  close(watch);
}

TEST_F(KarvexTest, ThePythonExampleSaysWhichInterpreterToUse) {
  // Without its site packages Debian's interpreter has no dbus module, as another
  // interpreter (a pyenv one, say) would not.
  int status = 0;
  std::string out =
      Output(std::string("/usr/bin/python3 -S ") + TARNWICK_SOURCE_DIR + "/examples/screen_client.py", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("run it with Debian's interpreter: /usr/bin/python3"), std::string::npos) << out;
}
