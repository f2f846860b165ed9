/*
 * Talks to a service on the user bus from a test, one blocking call at a time. Call builds a
 * message from a signature and varargs, sends it and reduces the outcome to an error name; the
 * property helpers go through it, and the getters turn a failure into a marker value. CallString
 * sends its own message because it returns the error name inside its result. Listen hooks a
 * counter onto the same connection, and Pump processes that connection for a given time so that
 * signals get counted.
 */
#include "app/automation/tests/busclient.h"

#include <time.h>

#include <cstdarg>
#include <cstdint>

#include "tests/support/wait.h"

namespace at {

namespace {
// Monotonic time, so setting the wall clock cannot stretch or cut short a Pump.
uint64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}
}   // namespace

Client::Client() { sd_bus_open_user(&bus_); }

// The slot belongs to the connection, so it is dropped first; the flushing close then sends what
// is still queued.
Client::~Client() {
  sd_bus_slot_unref(slot_);
  if (bus_) sd_bus_flush_close_unref(bus_);
}

bool Client::WaitForName(const std::string& name, int timeoutMs) {
  return tt::WaitUntil(
      [&] {
        sd_bus_message* r = nullptr;
        sd_bus_error e = SD_BUS_ERROR_NULL;
        // An int, not a bool: sd-bus stores a "b" value as a full int. It stays 0 when the call
        // fails, so a failure counts as "not owned yet" and is polled again.
        int has = 0;
        if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &e, &r, "s", name.c_str()) >= 0)
          sd_bus_message_read(r, "b", &has);
        sd_bus_message_unref(r);
        sd_bus_error_free(&e);
        return has != 0;
      },
      timeoutMs);
}

std::string Client::Call(const std::string& path, const char* iface, const char* member, sd_bus_message** reply,
                         const char* types, ...) {
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(bus_, &m, dest_.c_str(), path.c_str(), iface, member) < 0) return "bad call";
  va_list ap;
  va_start(ap, types);
  // Null types means a call without arguments, and the varargs are then left unread.
  int r = types ? sd_bus_message_appendv(m, types, ap) : 0;
  va_end(ap);
  if (r < 0) {
    sd_bus_message_unref(m);
    return "bad arguments";
  }
  sd_bus_error e = SD_BUS_ERROR_NULL;
  // The time-out is in microseconds: 20 * 1000 * 1000 is 20 seconds.
  r = sd_bus_call(bus_, m, 20 * 1000 * 1000, &e, reply);
  sd_bus_message_unref(m);
  // Copied into a string here because freeing the error below may release the name.
  std::string name = r < 0 ? (e.name ? e.name : "failed") : "";
  sd_bus_error_free(&e);
  return name;
}

std::string Client::Terminal() {
  sd_bus_message* r = nullptr;
  if (!Call(kDocPath, "org.tarnwick.Document", "Terminal", &r, nullptr).empty()) return "";
  const char* p = nullptr;
  sd_bus_message_read(r, "o", &p);
  // The path points into the reply, so it is copied before the unref.
  std::string path = p ? p : "";
  sd_bus_message_unref(r);
  return path;
}

std::string Client::GetString(const std::string& path, const char* iface, const char* prop) {
  sd_bus_message* r = nullptr;
  if (!Call(path, kProps, "Get", &r, "ss", iface, prop).empty()) return "<error>";
  const char* s = nullptr;
  // Opens the variant expecting a string inside; with another type s stays null and the marker is
  // returned.
  sd_bus_message_read(r, "v", "s", &s);
  std::string out = s ? s : "<not a string>";
  sd_bus_message_unref(r);
  return out;
}

int64_t Client::GetNumber(const std::string& path, const char* iface, const char* prop) {
  sd_bus_message* r = nullptr;
  // Two markers keep the cases apart: -999999 for a failed call, -888888 for a value that is not
  // i, n or b.
  if (!Call(path, kProps, "Get", &r, "ss", iface, prop).empty()) return -999999;
  const char* contents = nullptr;
  char type = 0;
  // Peeking yields the variant's inner signature, which is needed to enter it and to pick a
  // variable of the right width.
  sd_bus_message_peek_type(r, &type, &contents);
  int64_t out = -888888;
  sd_bus_message_enter_container(r, 'v', contents);
  if (contents && *contents == 'i') {
    int32_t v;
    sd_bus_message_read_basic(r, 'i', &v);
    out = v;
  }
  if (contents && *contents == 'n') {
    int16_t v;
    sd_bus_message_read_basic(r, 'n', &v);
    out = v;
  }
  if (contents && *contents == 'b') {
    int v;
    sd_bus_message_read_basic(r, 'b', &v);
    out = v;
  }
  sd_bus_message_unref(r);
  return out;
}

std::string Client::SetString(const std::string& path, const char* iface, const char* prop, const std::string& v) {
  // In the varargs a variant takes its own signature first, then the value: "s" and the text.
  return Call(path, kProps, "Set", nullptr, "ssv", iface, prop, "s", v.c_str());
}

std::string Client::SetInt(const std::string& path, const char* iface, const char* prop, int32_t v) {
  return Call(path, kProps, "Set", nullptr, "ssv", iface, prop, "i", v);
}

std::string Client::CallString(const std::string& path, const char* member, const char* types, ...) {
  sd_bus_message* m = nullptr;
  sd_bus_message_new_method_call(bus_, &m, dest_.c_str(), path.c_str(), kTerminal, member);
  va_list ap;
  va_start(ap, types);
  if (types) sd_bus_message_appendv(m, types, ap);
  va_end(ap);
  sd_bus_message* r = nullptr;
  sd_bus_error e = SD_BUS_ERROR_NULL;
  std::string out = "<error>";
  if (sd_bus_call(bus_, m, 20 * 1000 * 1000, &e, &r) >= 0) {
    const char* s = nullptr;
    if (sd_bus_message_read(r, "s", &s) > 0 && s) out = s;
  } else {
    out = std::string("<") + (e.name ? e.name : "failed") + ">";
  }
  sd_bus_error_free(&e);
  sd_bus_message_unref(m);
  sd_bus_message_unref(r);
  return out;
}

void Client::Listen(const std::string& path, const char* member) {
  // The handler gets the address of signals_, so this object must stay where it is while the slot
  // lives. Returning 0 lets other handlers see the message too.
  sd_bus_match_signal(
      bus_, &slot_, nullptr, path.c_str(), kTerminal, member,
      [](sd_bus_message*, void* n, sd_bus_error*) {
        ++*static_cast<int*>(n);
        return 0;
      },
      &signals_);
}

void Client::Pump(int ms) {
  uint64_t end = NowMs() + uint64_t(ms);
  for (;;) {
    // Handles everything pending before sleeping, so even Pump(0) takes in what has already
    // arrived.
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
    uint64_t now = NowMs();
    if (now >= end) break;
    // The wait may end early on traffic, so the rest is worked out anew each round, in
    // microseconds: 50 ms left gives 50000.
    sd_bus_wait(bus_, (end - now) * 1000);
  }
}

}   // namespace at
