// The bridge's connection, names, object paths, client references and signals;
// the handling of one call is in buscall.cpp.
#include "platform/ole/bus.h"

#include <malloc.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/ole/busimpl.h"
#include "platform/ole/busvalue.h"
#include "platform/win/winloop.h"

namespace ole::bus {

// Keeps one sd-bus connection and the tables that give objects their paths, both driven from the
// window message loop. A ready descriptor or a timer calls Process, which lets sd-bus dispatch
// what is waiting, then does the deferred exit or last-release work and sets watch and timer
// again. All of it shares one heap-made State that is never freed, so destructors running at
// program end can still reach it. Publish and Notify do nothing before Open has succeeded; after
// Close, Open may be called again.
State& S() {
  static State* s = new State;
  return *s;
}

namespace {

constexpr uint32_t kNoticeGapMs = 50;   // 20 notices a second at most
// Reading only queues a call, so a turn reads far ahead: a client that has left
// is then seen leaving before its calls would run.
constexpr int kReadsPerTurn = 1024;
constexpr uint32_t kRunBudgetMs = 10;   // of queued calls a turn; then window messages
constexpr int kQueuedPerClient = 128;   // more from one client are answered Busy
constexpr size_t kQueuedInAll = 8192;
// A member that pumps messages this long (a message box waiting for a person)
// makes every other call an immediate Busy rather than a wait without end.
constexpr uint32_t kBusyAfterMs = 200;
constexpr size_t kTrimAfterPeak = 256;   // queued calls after which freed memory goes back

void UpdateWatch();

void RunPending() {
  State& s = S();
  if (s.depth > 0) return;   // not under a member that is still to answer
  if (s.exitRequested) {
    s.exitRequested = false;
    if (s.bus) sd_bus_flush(s.bus);
    if (s.exitHandler)
      s.exitHandler(s.exitCode);
    else
      std::exit(s.exitCode);
    return;
  }
  if (s.lastReleasePending) {
    s.lastReleasePending = false;
    if (s.lastRelease) s.lastRelease();
  }
}

void ProcessTimerProc(HWND, UINT, UINT id, uint32_t) {
  KillTimer(nullptr, id);
  if (S().timeoutTimer == id) S().timeoutTimer = 0;
  if (S().againTimer == id) S().againTimer = 0;
  if (S().runTimer == id) S().runTimer = 0;
  Process();
}

int ReplyBusy(sd_bus_message* m, const char* why) {
  std::string name = std::string(kErrorPrefix) + "Busy";
  return sd_bus_reply_method_errorf(m, name.c_str(), "%s", why);
}

void Dequeued(const QueuedCall& q) {
  State& s = S();
  auto it = s.queuedBy.find(q.client);
  if (it != s.queuedBy.end() && --it->second <= 0) s.queuedBy.erase(it);
  sd_bus_message_unref(q.m);
}

// A burst of calls leaves the heap large; once they are gone, give it back.
void TrimAfterBurst() {
  State& s = S();
  if (!s.queue.empty() || s.queuePeak < kTrimAfterPeak) return;
  s.queuePeak = 0;
  malloc_trim(0);
}

void ScheduleRun(uint32_t ms) {
  State& s = S();
  if (s.runTimer || s.queue.empty()) return;
  s.runTimer = SetTimer(nullptr, 0, UINT(ms ? ms : 1), ProcessTimerProc);
}

bool HeldUpByMember() {
  State& s = S();
  return s.depth > 0 && GetTickCount() - s.callStarted >= kBusyAfterMs;
}

// Runs queued calls for a while. Under a member that pumps messages nothing
// runs (members never nest); once it has held up the others long enough they
// are all told Busy, which is safe to retry since their member never started.
void RunQueue(bool readAll) {
  State& s = S();
  if (s.depth > 0) {
    if (!HeldUpByMember()) {
      ScheduleRun(kBusyAfterMs - (GetTickCount() - s.callStarted));
      return;
    }
    while (!s.queue.empty()) {
      QueuedCall q = s.queue.front();
      s.queue.pop_front();
      ReplyBusy(q.m, "the program is waiting for an answer to another call; try again");
      Dequeued(q);
    }
    TrimAfterBurst();
    return;
  }
  uint32_t start = GetTickCount();
  while (!s.queue.empty() && s.bus) {
    QueuedCall q = s.queue.front();
    s.queue.pop_front();
    Serve(q.m);
    Dequeued(q);
    // Until the connection is read to its end, one call a turn: what is still
    // unread may say that the callers have gone.
    if (!readAll || GetTickCount() - start >= kRunBudgetMs) break;
  }
  TrimAfterBurst();
  ScheduleRun(1);
}

void ArmTimeout() {
  State& s = S();
  uint64_t due = 0;
  if (sd_bus_get_timeout(s.bus, &due) < 0 || due == UINT64_MAX) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t nowUs = uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
  // sd-bus gives an absolute monotonic time in microseconds. Rounding up avoids waking too early:
  // 1500 us ahead becomes 2 ms. A time already past gives 0, which is set as 1 ms; waits over a
  // minute are cut and armed again by the next Process.
  uint64_t ms = due > nowUs ? (due - nowUs + 999) / 1000 : 0;
  if (ms > 60000) ms = 60000;
  if (s.timeoutTimer) KillTimer(nullptr, s.timeoutTimer);
  s.timeoutTimer = SetTimer(nullptr, 0, UINT(ms ? ms : 1), ProcessTimerProc);
}

void UpdateWatch() {
  State& s = S();
  if (!s.bus || !s.watch) return;
  // Members run outside sd_bus_process, so the connection is read while one
  // pumps messages: the calls that come meanwhile are queued or told Busy.
  int events = sd_bus_get_events(s.bus);
  win::ChangeDescriptorEvents(s.watch, short(events < 0 ? 0 : events));
  ArmTimeout();
}

int OnNameOwnerChanged(sd_bus_message* m, void*, sd_bus_error*) {
  const char *name = nullptr, *from = nullptr, *to = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &from, &to) < 0) return 0;
  // Names starting with a colon are the unique names of connections; an empty new owner means that
  // connection has left the bus.
  if (name && name[0] == ':' && to && !*to) ClientLeft(name);
  return 0;
}

// The tables are keyed by raw pointer. An entry left behind would pass the old path or a pending
// notice to a later object at the same address.
void OnObjectDestroyed(Object* o) {
  State& s = S();
  auto it = s.paths.find(o);
  if (it != s.paths.end()) {
    s.byPath.erase(it->second);
    s.paths.erase(it);
  }
  for (auto n = s.notices.begin(); n != s.notices.end();) {
    if (n->first.first == o) {
      if (n->second.timer) KillTimer(nullptr, n->second.timer);
      n = s.notices.erase(n);
    } else {
      ++n;
    }
  }
}

// The signal carries no arguments. UpdateWatch follows because a queued message can change the
// events the connection waits for.
void Emit(Object* o, const std::string& name) {
  State& s = S();
  auto it = s.paths.find(o);
  if (!s.bus || it == s.paths.end()) return;
  sd_bus_emit_signal(s.bus, it->second.c_str(), o->Table().Interface().c_str(), name.c_str(), nullptr);
  UpdateWatch();
}

void NoticeTimerProc(HWND, UINT, UINT id, uint32_t) {
  KillTimer(nullptr, id);
  State& s = S();
  for (auto& [key, n] : s.notices) {
    if (n.timer != id) continue;
    n.timer = 0;
    n.last = GetTickCount();
    Emit(const_cast<Object*>(key.first), key.second);
    return;
  }
}

}   // namespace

// ---- internals shared with the call handling ------------------------------------------

void Process() {
  State& s = S();
  if (!s.bus || s.processing) return;
  int r = 0;
  s.processing = true;
  for (int i = 0; i < kReadsPerTurn; i++) {
    r = sd_bus_process(s.bus, nullptr);
    if (r <= 0) break;
  }
  s.processing = false;
  if (r < 0) {
    std::fprintf(stderr, "automation: the session bus connection failed (%d); automation is off\n", r);
    std::function<void()> lost = s.connectionLost;
    Close();
    if (lost) lost();
    return;
  }
  if (r > 0 && !s.againTimer) s.againTimer = SetTimer(nullptr, 0, 1, ProcessTimerProc);
  RunQueue(r == 0);
  if (!s.bus) return;
  RunPending();
  UpdateWatch();
}

int Queue(sd_bus_message* m) {
  State& s = S();
  const char* sender = sd_bus_message_get_sender(m);
  std::string client = sender ? sender : "";
  if (HeldUpByMember()) return ReplyBusy(m, "the program is waiting for an answer to another call; try again");
  int& mine = s.queuedBy[client];
  if (mine >= kQueuedPerClient || s.queue.size() >= kQueuedInAll) {
    if (mine == 0) s.queuedBy.erase(client);
    return ReplyBusy(m, "too many calls are waiting; wait for the answers before sending more");
  }
  mine++;
  s.queue.push_back({sd_bus_message_ref(m), client});
  if (s.queue.size() > s.queuePeak) s.queuePeak = s.queue.size();
  return 1;
}

void EnterCall() {
  if (S().depth++ == 0) S().callStarted = GetTickCount();
  UpdateWatch();
}

void LeaveCall() {
  S().depth--;
  UpdateWatch();
}

void ClientLeft(const std::string& client) {
  State& s = S();
  // Its calls still waiting would answer nobody.
  if (s.queuedBy.count(client)) {
    for (auto it = s.queue.begin(); it != s.queue.end();) {
      if (it->client == client) {
        QueuedCall q = *it;
        it = s.queue.erase(it);
        Dequeued(q);
      } else {
        ++it;
      }
    }
    TrimAfterBurst();
  }
  if (s.refs.Empty()) return;
  s.refs.DropClient(client);
  if (s.refs.Empty()) s.lastReleasePending = true;
  if (s.depth == 0) RunPending();
}

bool ReleaseFrom(const std::string& client, Object* o) {
  State& s = S();
  if (!s.refs.Release(client, o)) return false;
  if (s.refs.Empty()) s.lastReleasePending = true;
  return true;
}

std::string Export(Object* o, const std::string& path) {
  State& s = S();
  auto it = s.paths.find(o);
  if (it != s.paths.end()) return it->second;
  std::string p =
      path.empty() ? std::string(kObjectsPath) + "/" + o->Table().ClassName() + std::to_string(s.nextId++) : path;
  s.paths[o] = p;
  s.byPath[p] = o;
  return p;
}

Object* ObjectAtPath(const std::string& path) {
  auto it = S().byPath.find(path);
  return it == S().byPath.end() ? nullptr : it->second;
}

std::string HandTo(const std::string& client, Object* o) {
  S().refs.Hand(client, o);
  return Export(o, {});
}

// ---- the public face ----------------------------------------------------------------------

bool Open(std::string* error) {
  State& s = S();
  if (s.bus) return true;
  sd_bus* bus = nullptr;
  int r = sd_bus_open_user(&bus);
  if (r < 0) {
    if (error) *error = std::string("cannot connect to the session bus: ") + strerror(-r);
    return false;
  }
  s.bus = bus;
  Object::SetDestroyHook(OnObjectDestroyed);
  r = sd_bus_add_fallback(bus, &s.fallback, kRootPath, OnCall, nullptr);
  if (r >= 0)
    r = sd_bus_match_signal(bus, &s.leaving, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameOwnerChanged", OnNameOwnerChanged, nullptr);
  if (r >= 0) r = sd_bus_request_name(bus, InstanceName().c_str(), 0);
  if (r < 0) {
    if (error) *error = std::string("cannot set up the session bus objects: ") + strerror(-r);
    Close();
    return false;
  }
  s.watch = win::WatchDescriptor(sd_bus_get_fd(bus), POLLIN, [](int, short) { Process(); });
  UpdateWatch();
  return true;
}

bool IsOpen() { return S().bus != nullptr; }

void Close() {
  State& s = S();
  if (!s.bus) return;
  s.refs.Clear();
  if (s.watch) win::UnwatchDescriptor(s.watch);
  s.watch = 0;
  for (QueuedCall& q : s.queue) sd_bus_message_unref(q.m);
  s.queue.clear();
  s.queuedBy.clear();
  for (UINT* t : {&s.timeoutTimer, &s.againTimer, &s.runTimer}) {
    if (*t) KillTimer(nullptr, *t);
    *t = 0;
  }
  for (auto& [key, n] : s.notices)
    if (n.timer) KillTimer(nullptr, n.timer);
  s.notices.clear();
  for (ClassFactory* f : s.factories) f->Forget();
  s.factories.clear();
  s.fallback = sd_bus_slot_unref(s.fallback);
  s.leaving = sd_bus_slot_unref(s.leaving);
  s.bus = sd_bus_flush_close_unref(s.bus);
  s.paths.clear();
  s.byPath.clear();
  s.lastReleasePending = false;
  Object::SetDestroyHook(nullptr);
}

void Publish(ClassFactory* f) {
  State& s = S();
  if (!s.bus || !f) return;
  s.factories.push_back(f);
  // Waiting in the queue is not an error; OwnsName tells whether the name has been obtained. Even
  // after a failure the factory stays served at its path.
  int r = sd_bus_request_name(s.bus, f->BusName().c_str(), SD_BUS_NAME_QUEUE);
  if (r < 0) std::fprintf(stderr, "automation: cannot ask for %s: %s\n", f->BusName().c_str(), strerror(-r));
  UpdateWatch();
}

bool OwnsName(const ClassFactory* f) {
  State& s = S();
  if (!s.bus || !f) return false;
  sd_bus_creds* creds = nullptr;
  const char* unique = nullptr;
  sd_bus_get_unique_name(s.bus, &unique);
  if (sd_bus_get_name_creds(s.bus, f->BusName().c_str(), SD_BUS_CREDS_UNIQUE_NAME, &creds) < 0) return false;
  const char* owner = nullptr;
  // owner points into creds, so the comparison has to be done before the unref.
  bool mine = sd_bus_creds_get_unique_name(creds, &owner) >= 0 && unique && owner && std::string(owner) == unique;
  sd_bus_creds_unref(creds);
  return mine;
}

std::string InstanceName() { return "org.tarnwick.Tarnwick.P" + std::to_string(getpid()); }

std::string PathOf(const Object* o) {
  auto it = S().paths.find(o);
  return it == S().paths.end() ? std::string() : it->second;
}

bool Held(const Object* o) { return S().refs.HeldByAnyone(const_cast<Object*>(o)); }

void OnLastRelease(std::function<void()> handler) { S().lastRelease = std::move(handler); }

void OnConnectionLost(std::function<void()> handler) { S().connectionLost = std::move(handler); }

void Notify(Object* o, const std::string& name) {
  State& s = S();
  if (!s.bus || !o || !s.paths.count(o)) return;
  Notice& n = s.notices[{o, name}];
  if (n.timer) return;   // one is already due
  uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps. With 20 ms gone, the timer is set
  // for the remaining 30 ms and further notices until then merge into it. The sent flag lets the
  // first notice through whatever the tick count is.
  uint32_t since = now - n.last;
  if (n.sent && since < kNoticeGapMs) {
    n.timer = SetTimer(nullptr, 0, kNoticeGapMs - since, NoticeTimerProc);
    return;
  }
  n.sent = true;
  n.last = now;
  Emit(o, name);
}

void ExitAfterReply(int code) {
  S().exitRequested = true;
  S().exitCode = code;
}

void SetExitHandler(std::function<void(int)> handler) { S().exitHandler = std::move(handler); }

}   // namespace ole::bus
