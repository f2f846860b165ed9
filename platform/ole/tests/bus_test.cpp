// The bus bridge on a private session bus (the test runs under dbus-run-session):
// a small object served from the window layer's loop, called by a client on a
// thread of its own with its own connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/ole/bus.h"
#include "platform/ole/tests/test_object.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"

using namespace ole;
using oletest::Gadget;

namespace {

// Counts the live Counted objects. TearDown expects zero after the bridge is closed and the
// factory has forgotten its object, so a reference that somebody failed to drop fails the test
// that leaked it.
int g_alive = 0;
struct Counted : Gadget {
  Counted() { g_alive++; }
  ~Counted() override { g_alive--; }
};

// These two must match what ClassFactory derives from the name "Tarnwick": BusName() puts
// "org.tarnwick." before it and ObjectPath() puts "/org/tarnwick/" before it.
constexpr const char* kName = "org.tarnwick.Tarnwick";
constexpr const char* kDoc = "/org/tarnwick/Tarnwick";
constexpr const char* kIface = "org.tarnwick.Gadget";

// The test thread is the server: it answers calls only while it runs Turn, directly or through
// Client, Serve and ServeUntil. A client uses blocking sd-bus calls, so it has to sit on another
// thread; on this one it would wait for an answer that nobody is there to give.
class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp here, and gtest still runs TearDown afterwards, so bus::Close is then
    // called without a bus::Open before it.
    if (!getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    win::ResetForTests();
    std::string err;
    ASSERT_TRUE(bus::Open(&err)) << err;
    bus::Publish(&factory_);
    bus::OnLastRelease([this] { lastReleases_++; });
  }
  void TearDown() override {
    // The bridge closes before the factory drops its own reference. Whatever is still counted
    // after both steps is held by someone who should have let go.
    bus::Close();
    factory_.Forget();
    EXPECT_EQ(g_alive, 0);
  }

  // Runs fn as a client while this thread serves, until fn returns.
  void Client(const std::function<void(sd_bus*)>& fn) {
    // The client thread reports its end through a pipe and not by setting finished itself: a
    // readable descriptor ends the wait in Turn at once, and finished needs no locking between the
    // two threads.
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    bool finished = false;
    int watch = win::WatchDescriptor(done[0], POLLIN, [&](int, short) { finished = true; });
    std::thread client([&] {
      sd_bus* c = nullptr;
      if (sd_bus_open_user(&c) >= 0) {
        fn(c);
        // The connection is closed before the byte is written, so when Client returns this client
        // has already left the bus. The tests about leaving clients build on that.
        sd_bus_flush_close_unref(c);
      } else {
        ADD_FAILURE() << "client cannot connect";
      }
      // Sent on the failure path too; without the byte the serving loop above would not end.
      char x = 1;
      ASSERT_EQ(write(done[1], &x, 1), 1);
    });
    while (!finished) Turn();
    client.join();
    // The watch goes before the descriptor is closed, or the loop would go on polling a number
    // that the system may hand out again.
    win::UnwatchDescriptor(watch);
    close(done[0]);
    close(done[1]);
  }
  // Serves for ms of real time.
  void Serve(int ms) {
    // The tick counter is 32 bits wide and wraps, so the time left is taken as a signed
    // difference. With a start of 0xFFFFFFF0 and 100 ms, end wraps to 0x54, and end minus now is
    // still 100.
    uint32_t end = GetTickCount() + uint32_t(ms);
    while (int32_t(end - GetTickCount()) > 0) Turn(int(end - GetTickCount()));
  }
  // Serves until done() holds or ms of real time have passed.
  void ServeUntil(const std::function<bool()>& done, int ms) {
    // Running out of time is not reported; callers test their condition again afterwards. done()
    // is looked at between turns of at most 50 ms, so a change made by another thread is noticed
    // without a wake-up.
    uint32_t end = GetTickCount() + uint32_t(ms);
    while (!done() && int32_t(end - GetTickCount()) > 0) Turn(50);
  }
  // One round of the loop: handle the queued messages, then sleep until there is work, the next
  // timer is due or limit ms are over.
  void Turn(int limit = 100) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    // A negative value means that no timer is set. With a limit of 100, a due of -1 waits 100 ms,
    // 30 waits 30 ms and 400 waits 100 ms.
    int due = win::NextTimerDueIn();
    win::WaitForWork(due < 0 || due > limit ? limit : due);
  }

  // The object is made on first use, inside the test, so a test that touches no document has none
  // to count.
  ClassFactory factory_{"Tarnwick", ClassFactory::Instancing::Published, [] { return Ref(new Counted); }};
  int lastReleases_ = 0;
};

// Client-side helpers: the call's error name ("" on success).
std::string Call(sd_bus* c, const char* path, const char* iface, const char* member, sd_bus_message** reply,
                 const char* types, ...) {
  // Follows the sd-bus type string: an array takes its element count first and a variant its
  // content type first, so "ssv" with "n", 7 ends in a 16-bit 7. A null types sends an empty body.
  // The destination is fixed to kName.
  sd_bus_message* m = nullptr;
  sd_bus_message_new_method_call(c, &m, kName, path, iface, member);
  va_list ap;
  va_start(ap, types);
  if (types) sd_bus_message_appendv(m, types, ap);
  va_end(ap);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  // Waits at most 5 seconds. A timeout comes back as an error name too, so a test expecting ""
  // fails and does not hang.
  int r = sd_bus_call(c, m, 5000000, &e, reply);
  sd_bus_message_unref(m);
  // The name is copied before sd_bus_error_free releases the error that owns it.
  std::string name = r < 0 ? (e.name ? e.name : "failed") : "";
  sd_bus_error_free(&e);
  return name;
}

std::string GetString(sd_bus* c, const char* path, const char* prop) {
  sd_bus_message* reply = nullptr;
  EXPECT_EQ(Call(c, path, "org.freedesktop.DBus.Properties", "Get", &reply, "ss", kIface, prop), "");
  const char* s = "";
  if (reply) sd_bus_message_read(reply, "v", "s", &s);
  // s points into the reply, so the text is copied before the reply is released.
  std::string out = s;
  sd_bus_message_unref(reply);
  return out;
}

}   // namespace

TEST_F(BusTest, PropertiesAndTypedMethodsWithTheirErrors) {
  Client([](sd_bus* c) {
    sd_bus_message* r = nullptr;
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "Set", nullptr, "ssv", kIface, "Level", "n", 7), "");
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "Get", &r, "ss", kIface, "Level"), "");
    int16_t level = 0;
    sd_bus_message_read(r, "v", "n", &level);
    sd_bus_message_unref(r);
    EXPECT_EQ(level, 7);
    // Add takes a 32-bit and a 16-bit number, "in" on the wire, and returns a 32-bit sum.
    EXPECT_EQ(Call(c, kDoc, kIface, "Add", &r, "in", 40, 2), "");
    int32_t sum = 0;
    sd_bus_message_read(r, "i", &sum);
    sd_bus_message_unref(r);
    EXPECT_EQ(sum, 42);

    // Text: non-ASCII, the NUL stand-in and a 1 MiB value come back as sent.
    std::string big(1 << 20, 'x');
    big[5] = '\0';
    const char* texts[] = {"Gr\u00fc\u00dfe \u20ac \u2400 \u0081", "x\u2400\u2400y"};
    for (const char* t : texts) {
      EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "Set", nullptr, "ssv", kIface, "Label", "s", t), "");
      EXPECT_EQ(GetString(c, kDoc, "Label"), t);
    }
    // A D-Bus string cannot hold a NUL, so the zero byte at index 5 travels as U+2400. That sign
    // takes three bytes in UTF-8, which makes the text 5 + 3 + 1048570 = 1048578 bytes long.
    std::string bigUtf8 = big.substr(0, 5) + "\u2400" + big.substr(6);
    EXPECT_EQ(Call(c, kDoc, kIface, "Poke", nullptr, "s", bigUtf8.c_str()), "");
    EXPECT_EQ(GetString(c, kDoc, "Label"), bigUtf8);

    struct Bad {
      const char* member;
      const char* types;
      const char* want;
    };
    // A wire type other than the declared one is not refused by itself; the value decides. "a" is
    // no number and fails, while 70000 below is sent as "i", is accepted as a type and then fails
    // the 16-bit range of the second parameter, which ends at 32767.
    EXPECT_EQ(Call(c, kDoc, kIface, "Add", nullptr, "ss", "a", "b"), "org.tarnwick.Error.TypeMismatch");
    EXPECT_EQ(Call(c, kDoc, kIface, "Add", nullptr, "i", 1), "org.tarnwick.Error.BadParamCount");
    EXPECT_EQ(Call(c, kDoc, kIface, "Add", nullptr, "iii", 1, 2, 3), "org.tarnwick.Error.BadParamCount");
    EXPECT_EQ(Call(c, kDoc, kIface, "Add", nullptr, "ii", 1, 70000), "org.tarnwick.Error.Overflow");
    EXPECT_EQ(Call(c, kDoc, kIface, "Add", nullptr, "ias", 1, 1, "x"), "org.tarnwick.Error.TypeMismatch");
    // The character has no byte in the program's 8-bit text, so the call is refused and no
    // replacement character is stored.
    EXPECT_EQ(Call(c, kDoc, kIface, "Poke", nullptr, "s", "\u6f22"), "org.tarnwick.Error.TypeMismatch");
    // Names the object does not have, on any of its interfaces or none.
    const char* unknown[][2] = {{kIface, "Nope"},
                                {"org.tarnwick.Other", "Add"},
                                {"org.freedesktop.DBus.Properties", "Nope"},
                                {"org.tarnwick.Dispatch", "Nope"},
                                {nullptr, "Nope"}};
    // These calls carry no body. The answer is the same whether the interface is missing, known
    // but without that member, or left out of the message.
    for (auto& [iface, member] : unknown)
      EXPECT_EQ(Call(c, kDoc, iface, member, nullptr, nullptr), "org.tarnwick.Error.UnknownName")
          << iface << "." << member;
    // Ping belongs to the bus protocol and not to the object, so it has to be answered although
    // the object's own table does not have it.
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr), "");
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "Get", nullptr, "ss", kIface, "Nope"),
              "org.tarnwick.Error.UnknownName");
    // The value has the property's own type, so the refusal can come only from the property being
    // read-only.
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "Set", nullptr, "ssv", kIface, "Calls", "i", 1),
              "org.tarnwick.Error.ReadOnly");
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "Set", nullptr, "ssv", kIface, "Level", "s", "many"),
              "org.tarnwick.Error.TypeMismatch");
    // Get needs two strings. A body of the wrong shape for the standard interface is a type
    // mismatch, unlike a wrong number of arguments to the object's own methods.
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "Get", nullptr, "s", kIface),
              "org.tarnwick.Error.TypeMismatch");

    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Properties", "GetAll", &r, "s", kIface), "");
    EXPECT_GT(sd_bus_message_enter_container(r, 'a', "{sv}"), 0);
    int n = 0;
    while (sd_bus_message_skip(r, "{sv}") > 0) n++;
    sd_bus_message_unref(r);
    EXPECT_EQ(n, 5);   // every property, no methods
  });
}

TEST_F(BusTest, LateBindingByNameInAnyCase) {
  Client([](sd_bus* c) {
    sd_bus_message* r = nullptr;
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "GetIDsOfNames", &r, "as", 3, "level", "ADD", "label"), "");
    const void* ids = nullptr;
    size_t size = 0;
    // ids points into the reply and size counts bytes, so three ids give 12. The reply must stay
    // alive until the ids have been compared.
    sd_bus_message_read_array(r, 'i', &ids, &size);
    ASSERT_EQ(size, 3 * sizeof(int32_t));
    const int32_t* id = static_cast<const int32_t*>(ids);
    EXPECT_EQ(id[0], 1);
    EXPECT_EQ(id[1], 6);
    EXPECT_EQ(id[2], 2);
    sd_bus_message_unref(r);
    // One unknown name fails the whole request; there is no partial list of ids.
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "GetIDsOfNames", nullptr, "as", 2, "level", "bogus"),
              "org.tarnwick.Error.UnknownName");

    // Put the default member, read it back through id 0, call a method by id.
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", &r, "iqav", 0, 4, 1, "s", "hello"), "");
    sd_bus_message_unref(r);
    // Invoke takes an id, a flag word and a counted array of variants. Flag 1 calls a method, 2
    // reads a property and 4 writes one; id 0 stands for the default member, here Label.
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", &r, "iqav", 0, 2, 0), "");
    const char* s = nullptr;
    sd_bus_message_read(r, "v", "s", &s);
    EXPECT_STREQ(s, "hello");
    sd_bus_message_unref(r);
    // Arguments are converted to the declared types: the text "40" and the byte 2 reach Add as
    // numbers and give 42.
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", &r, "iqav", 6, 1, 2, "s", "40", "y", 2), "");
    int32_t sum = 0;
    sd_bus_message_read(r, "v", "i", &sum);
    EXPECT_EQ(sum, 42);
    sd_bus_message_unref(r);
    // A method without a value answers an empty value.
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", &r, "iqav", 10, 1, 1, "s", "p"), "");
    const char* contents = nullptr;
    char type = 0;
    sd_bus_message_peek_type(r, &type, &contents);
    EXPECT_STREQ(contents, "av");
    sd_bus_message_unref(r);

    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", nullptr, "iqav", 99, 1, 0),
              "org.tarnwick.Error.MemberNotFound");
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", nullptr, "iqav", 6, 1, 1, "i", 1),
              "org.tarnwick.Error.BadParamCount");
    // Level is a 16-bit property. A double is accepted as a type, but 1e300 lies outside the
    // range.
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", nullptr, "iqav", 1, 4, 1, "d", 1e300),
              "org.tarnwick.Error.Overflow");
    // An object path as an argument has to name an object the program knows; this one names none.
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", nullptr, "iqav", 1, 4, 1, "o", "/no/such"),
              "org.tarnwick.Error.TypeMismatch");
    EXPECT_EQ(Call(c, kDoc, "org.tarnwick.Dispatch", "Invoke", nullptr, "iq", 1, 2), "org.tarnwick.Error.TypeMismatch");
  });
}

TEST_F(BusTest, ObjectsLiveWhileAClientHoldsThem) {
  auto child = [](sd_bus* c) {
    sd_bus_message* r = nullptr;
    EXPECT_EQ(Call(c, kDoc, kIface, "Child", &r, nullptr), "");
    const char* p = nullptr;
    if (r) sd_bus_message_read(r, "o", &p);
    // The path is copied out because p points into the reply released on the next line.
    std::string path = p ? p : "";
    sd_bus_message_unref(r);
    return path;
  };
  Client([&](sd_bus* c) {
    // Two calls give two paths, so each returned object is addressed and released on its own.
    std::string a = child(c), b = child(c);
    EXPECT_NE(a, b);
    sd_bus_message* r = nullptr;
    EXPECT_EQ(Call(c, kDoc, kIface, "Nothing", &r, nullptr), "");
    const char* p = nullptr;
    sd_bus_message_read(r, "o", &p);
    // An object path cannot be empty in D-Bus, so "/" stands for a null reference.
    EXPECT_STREQ(p, "/");
    sd_bus_message_unref(r);
    EXPECT_EQ(Call(c, a.c_str(), "org.freedesktop.DBus.Properties", "Set", nullptr, "ssv", kIface, "Label", "s", "kid"),
              "");
    EXPECT_EQ(GetString(c, a.c_str(), "Label"), "kid");
    EXPECT_EQ(Call(c, a.c_str(), "org.tarnwick.Dispatch", "Release", nullptr, nullptr), "");
    // Child handed this client one reference to a and the first Release used it up, so the second
    // finds nothing to give back.
    EXPECT_EQ(Call(c, a.c_str(), "org.tarnwick.Dispatch", "Release", nullptr, nullptr),
              "org.tarnwick.Error.ObjectGone");
    // Unplug cuts the object off while the client still holds its reference. Typed calls and
    // Invoke must both notice it.
    EXPECT_EQ(Call(c, b.c_str(), kIface, "Unplug", nullptr, nullptr), "");
    EXPECT_EQ(Call(c, b.c_str(), kIface, "Add", nullptr, "ii", 1, 1), "org.tarnwick.Error.ObjectGone");
    EXPECT_EQ(Call(c, b.c_str(), "org.tarnwick.Dispatch", "Invoke", nullptr, "iqav", 1, 2, 0),
              "org.tarnwick.Error.ObjectGone");
    // Leaves holding b.
  });
  // Releasing a did not count, because b was still held. The count rises when the last object held
  // by clients goes, here through the client leaving, and that news reaches the program after
  // Client has returned.
  ServeUntil([&] { return lastReleases_ == 1; }, 10000);   // the bus tells of the leaving client
  EXPECT_EQ(lastReleases_, 1);
  EXPECT_EQ(g_alive, 1);   // only the document
  // The same again with one object released and one abandoned: two objects go, but the count rises
  // by one, from 1 to 2.
  Client([&](sd_bus* c) {
    std::string a = child(c);
    child(c);
    EXPECT_EQ(Call(c, a.c_str(), "org.tarnwick.Dispatch", "Release", nullptr, nullptr), "");
  });
  ServeUntil([&] { return lastReleases_ == 2; }, 10000);
  EXPECT_EQ(lastReleases_, 2);
  EXPECT_EQ(g_alive, 1);
}

TEST_F(BusTest, IntrospectionListsTheTableAndTheChildren) {
  std::string xml, root;
  Client([&](sd_bus* c) {
    sd_bus_message* r = nullptr;
    // The child is made first, by the same connection that asks for the XML, so it is still held
    // and must be listed under the document.
    EXPECT_EQ(Call(c, kDoc, kIface, "Child", nullptr, nullptr), "");
    EXPECT_EQ(Call(c, kDoc, "org.freedesktop.DBus.Introspectable", "Introspect", &r, nullptr), "");
    const char* s = nullptr;
    sd_bus_message_read(r, "s", &s);
    xml = s ? s : "";
    sd_bus_message_unref(r);
    EXPECT_EQ(Call(c, "/org/tarnwick", "org.freedesktop.DBus.Introspectable", "Introspect", &r, nullptr), "");
    sd_bus_message_read(r, "s", &s);
    root = s ? s : "";
    sd_bus_message_unref(r);
  });
  // The last entry stops in the middle of the name because the rest of a child's path is not fixed
  // here.
  for (const char* want :
       {"<interface name=\"org.tarnwick.Gadget\">", "<property name=\"Level\" type=\"n\" access=\"readwrite\"/>",
        "<property name=\"Calls\" type=\"i\" access=\"read\"/>", "<method name=\"Add\">",
        "<arg name=\"arg2\" type=\"n\" direction=\"in\"/>", "<signal name=\"Changed\"/>",
        "<interface name=\"org.tarnwick.Dispatch\">", "<method name=\"Invoke\">",
        "<interface name=\"org.tarnwick.ClassFactory\">", "<node name=\"Gadget"})
    EXPECT_NE(xml.find(want), std::string::npos) << want;
  EXPECT_NE(root.find("<node name=\"Tarnwick\"/>"), std::string::npos) << root;
}

TEST_F(BusTest, NoticesAreSentAtMostTwentyTimesASecond) {
  Ref doc = factory_.Published();
  bus::Notify(doc.get(), "Changed");   // not on the bus yet: nothing to send
  std::atomic<int> seen{0};
  std::atomic<bool> listening{false}, stop{false};
  int sent = 0;
  std::thread client([&] {
    sd_bus* c = nullptr;
    ASSERT_GE(sd_bus_open_user(&c), 0);
    sd_bus_slot* slot = nullptr;
    // The match is in place before Poke and before listening is set, so no notice sent by the loop
    // below can be missed.
    sd_bus_match_signal(
        c, &slot, nullptr, kDoc, kIface, "Changed",
        [](sd_bus_message*, void* n, sd_bus_error*) {
          ++*static_cast<std::atomic<int>*>(n);
          return 0;
        },
        &seen);
    EXPECT_EQ(Call(c, kDoc, kIface, "Poke", nullptr, "s", "x"), "");   // puts the document on the bus
    listening = true;
    while (!stop) {
      sd_bus_process(c, nullptr);
      // Wakes at least every 20 ms so that stop is seen even when no signal arrives.
      sd_bus_wait(c, 20000);
    }
    while (sd_bus_process(c, nullptr) > 0) {
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(c);
  });
  while (!listening) Turn(10);
  uint32_t start = GetTickCount();
  while (GetTickCount() - start < 500) {
    bus::Notify(doc.get(), "Changed");
    sent++;
    // Short turns of at most 2 ms make far more requests than may go out. The check for more than
    // 50 in 500 ms proves that the limit was really put to the test.
    Turn(2);
  }
  Serve(300);   // the last one, held back, goes out too
  stop = true;
  client.join();
  uint32_t took = 500;
  EXPECT_GT(sent, 50);
  EXPECT_GE(seen.load(), 2);
  // At one notice per 50 ms, 500 ms has room for 10. Two more are allowed for the first one and
  // the one held back to the end, so 12 at most.
  EXPECT_LE(seen.load(), int(took / 50) + 2);
}

namespace {

// An object whose one member pumps messages for a while, as a member does that
// shows a message box and waits for a person to press OK.
struct Holder : ole::Object {
  // Atomic because client threads poll it while the serving thread sets it. Both members are
  // static because the table's functions capture nothing and so have no other way to reach them.
  static std::atomic<bool> holding;
  static int slowCalls;
  static const ole::DispatchTable& Table() {
    static ole::DispatchTable t = [] {
      ole::DispatchTable table("Holder", "org.tarnwick.Holder", "");
      table.Method("Hold", ole::VarType::I4, {ole::VarType::I4}, [](ole::Object&, const ole::Args& a) {
        holding = true;
        uint32_t end = GetTickCount() + uint32_t(a[0].i);
        while (int32_t(end - GetTickCount()) > 0) {
          MSG m;
          while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
          // A short wait, so that the deadline is looked at about every 10 ms. The loop runs
          // inside the member, so calls from the bus keep arriving while Hold has not returned.
          win::WaitForWork(10);
        }
        holding = false;
        return ole::Variant::I4(a[0].i);
      });
      // About as long as reading every property of the terminal takes.
      table.Method("Slow", ole::VarType::I4, {}, [](ole::Object&, const ole::Args&) {
        slowCalls++;
        // Spins without handling messages, unlike Hold, so no other call can start inside this
        // one.
        uint32_t end = GetTickCount() + 3;
        while (int32_t(end - GetTickCount()) > 0) {
        }
        return ole::Variant::I4(slowCalls);
      });
      return table;
    }();
    return t;
  }
  Holder() : ole::Object(Table()) {}
};
std::atomic<bool> Holder::holding{false};
int Holder::slowCalls = 0;

// Closes the bridge when a test's own factory goes out of scope.
struct ClosesFirst {
  // Runs when the test body returns, which is before TearDown; the bridge is therefore closed
  // twice in these tests.
  ~ClosesFirst() { bus::Close(); }
};

// The monotonic clock does not jump when the system time is set, so differences are real waiting
// times. Used on the client threads.
int64_t Millis() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}   // namespace

TEST_F(BusTest, AMemberWaitingForAPersonDoesNotLeaveOtherClientsHanging) {
  // Outlives the test: the bus forgets its factories when TearDown closes it.
  static ClassFactory holders{"Holder", ClassFactory::Instancing::Published, [] { return Ref(new Holder); }};
  bus::Publish(&holders);
  ClosesFirst closes;   // the bridge lets go of the factory before it goes
  std::atomic<bool> done{false};
  std::string held, meanwhile, after;
  int64_t answeredIn = -1;
  std::thread first([&] {
    sd_bus* c = nullptr;
    ASSERT_GE(sd_bus_open_user(&c), 0);
    sd_bus_message* m = nullptr;
    sd_bus_message_new_method_call(c, &m, "org.tarnwick.Holder", "/org/tarnwick/Holder", "org.tarnwick.Holder", "Hold");
    sd_bus_message_append(m, "i", 3000);
    sd_bus_error e = SD_BUS_ERROR_NULL;
    // Built by hand because Call is tied to kName. The limit is 10 seconds, well above the 3
    // seconds that Hold takes.
    held = sd_bus_call(c, m, 10000000, &e, nullptr) < 0 ? (e.name ? e.name : "failed") : "";
    sd_bus_error_free(&e);
    sd_bus_message_unref(m);
    sd_bus_flush_close_unref(c);
  });
  std::thread second([&] {
    while (!Holder::holding) usleep(1000);
    sd_bus* c = nullptr;
    ASSERT_GE(sd_bus_open_user(&c), 0);
    int64_t start = Millis();
    // Sent while Hold is still running, to another object of the same program.
    meanwhile = Call(c, kDoc, "org.freedesktop.DBus.Properties", "Get", nullptr, "ss", kIface, "Label");
    answeredIn = Millis() - start;
    while (Holder::holding) usleep(1000);
    after = Call(c, kDoc, "org.freedesktop.DBus.Properties", "Get", nullptr, "ss", kIface, "Label");
    sd_bus_flush_close_unref(c);
    done = true;
  });
  ServeUntil([&] { return done.load() && !Holder::holding; }, 15000);
  first.join();
  second.join();
  EXPECT_EQ(meanwhile, "org.tarnwick.Error.Busy");
  EXPECT_GE(answeredIn, 0);
  // Hold lasts 3000 ms, so an answer within 1000 ms must have been given from inside its message
  // loop and not after it ended.
  EXPECT_LT(answeredIn, 1000);
  EXPECT_EQ(held, "");    // the waiting member still answers its own caller
  EXPECT_EQ(after, "");   // and the others are served again once it has
}

TEST_F(BusTest, CallsOfClientsThatLeftAreDropped) {
  // Outlives the test: the bus forgets its factories when TearDown closes it.
  static ClassFactory holders{"Holder", ClassFactory::Instancing::Published, [] { return Ref(new Holder); }};
  bus::Publish(&holders);
  ClosesFirst closes;   // the bridge lets go of the factory before it goes
  Serve(200);           // the name is ours
  // The counter is static and outlives a test, so it starts from zero here.
  Holder::slowCalls = 0;
  // Forty clients each send 200 slow calls without waiting for an answer and
  // leave, all before the program reads any of it.
  constexpr int kClients = 40, kCalls = 200;
  std::thread senders([&] {
    std::vector<sd_bus*> clients;
    for (int i = 0; i < kClients; i++) {
      sd_bus* c = nullptr;
      ASSERT_GE(sd_bus_open_user(&c), 0);
      for (int k = 0; k < kCalls; k++) {
        sd_bus_message* m = nullptr;
        sd_bus_message_new_method_call(c, &m, "org.tarnwick.Holder", "/org/tarnwick/Holder", "org.tarnwick.Holder",
                                       "Slow");
        // The null cookie tells sd-bus that no reply is wanted.
        sd_bus_send(c, m, nullptr);
        sd_bus_message_unref(m);
      }
      sd_bus_flush(c);
      clients.push_back(c);
    }
    // All connections stay open until the last call is sent; then they leave together.
    for (sd_bus* c : clients) sd_bus_flush_close_unref(c);
  });
  // This thread does not serve while it waits here, so the calls and the departures pile up
  // unread.
  senders.join();
  usleep(300000);   // the bus has passed it all on, the leaving included
  std::string next;
  int64_t answeredIn = -1;
  std::atomic<bool> answered{false};
  std::thread after([&] {
    sd_bus* c = nullptr;
    ASSERT_GE(sd_bus_open_user(&c), 0);
    int64_t start = Millis();
    next = Call(c, kDoc, kIface, "Add", nullptr, "in", 2, int16_t(3));
    answeredIn = Millis() - start;
    sd_bus_flush_close_unref(c);
    answered = true;
  });
  ServeUntil([&] { return answered.load(); }, 60000);
  after.join();
  EXPECT_EQ(next, "");
  // 40 clients with 200 calls make 8000 calls of 3 ms, about 24 seconds if all ran. An answer
  // within a second means that the calls of departed clients were thrown away and not worked off
  // first.
  EXPECT_LT(answeredIn, 1000);
  // A few run while the rest is being read; not the thousands sent.
  EXPECT_LT(Holder::slowCalls, kCalls) << "of " << kClients * kCalls << " calls sent by clients that had left";
}

TEST_F(BusTest, OneClientCannotQueueWithoutBound) {
  std::atomic<int> busy{0}, ok{0};
  std::atomic<bool> sent{false};
  // All of it is sent before the program reads any.
  std::thread flood([&] {
    sd_bus* c = nullptr;
    ASSERT_GE(sd_bus_open_user(&c), 0);
    constexpr int kCalls = 1000;
    // The callbacks get a pointer to this pair. It stays valid because the thread leaves this
    // scope only after all 1000 answers are counted.
    std::pair<std::atomic<int>*, std::atomic<int>*> counts(&busy, &ok);
    for (int k = 0; k < kCalls; k++) {
      sd_bus_message* m = nullptr;
      sd_bus_message_new_method_call(c, &m, kName, kDoc, kIface, "Add");
      sd_bus_message_append(m, "in", 1, int16_t(1));
      sd_bus_call_async(
          c, nullptr, m,
          [](sd_bus_message* r, void* u, sd_bus_error*) {
            auto* tally = static_cast<std::pair<std::atomic<int>*, std::atomic<int>*>*>(u);
            const sd_bus_error* e = sd_bus_message_get_error(r);
            if (!e)
              ++*tally->second;
            else if (std::string(e->name) == "org.tarnwick.Error.Busy")
              ++*tally->first;
            return 0;
          },
          &counts, 10000000);
      sd_bus_message_unref(m);
    }
    sd_bus_flush(c);
    sent = true;
    while (busy + ok < kCalls) {
      // Waits only when nothing was processed: messages already read into the connection would not
      // make its descriptor readable again.
      if (sd_bus_process(c, nullptr) == 0) sd_bus_wait(c, 100000);
    }
    sd_bus_flush_close_unref(c);
  });
  while (!sent) usleep(1000);
  usleep(200000);
  ServeUntil([&] { return busy + ok == 1000; }, 20000);
  flood.join();
  // A call over the limit is refused with Busy and not dropped, so each one gets an answer.
  EXPECT_EQ(busy + ok, 1000);
  EXPECT_GT(busy.load(), 0) << "a thousand calls at once were all queued";
  // The limit must still let a fair batch through: at least 128 of the 1000 have to succeed.
  EXPECT_GE(ok.load(), 128);
}
