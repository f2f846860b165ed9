// The bridge's state, shared by its two files.
#pragma once

#include <systemd/sd-bus.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ole/bus.h"
#include "platform/win/win.h"

namespace ole::bus {

struct Notice {
  uint32_t last = 0;   // tick of the last one sent
  bool sent = false;
  UINT timer = 0;   // a deferred one is due when this fires
};

// A call read from the connection, waiting for its turn to run.
struct QueuedCall {
  sd_bus_message* m = nullptr;
  std::string client;
};

struct State {
  sd_bus* bus = nullptr;
  sd_bus_slot* fallback = nullptr;
  sd_bus_slot* leaving = nullptr;
  int watch = 0;
  UINT timeoutTimer = 0, againTimer = 0;
  int depth = 0;              // members running
  uint32_t callStarted = 0;   // tick the outermost running member started
  bool processing = false;    // inside sd_bus_process
  std::deque<QueuedCall> queue;
  std::map<std::string, int> queuedBy;   // queued calls per client
  size_t queuePeak = 0;
  UINT runTimer = 0;
  std::vector<ClassFactory*> factories;
  std::map<const Object*, std::string> paths;
  std::map<std::string, Object*> byPath;
  uint64_t nextId = 1;
  ClientRefs refs;
  std::function<void()> lastRelease, connectionLost;
  bool lastReleasePending = false;
  std::function<void(int)> exitHandler;
  bool exitRequested = false;
  int exitCode = 0;
  std::map<std::pair<const Object*, std::string>, Notice> notices;
};
State& S();

void Process();
void EnterCall();
void LeaveCall();
void ClientLeft(const std::string& client);
bool ReleaseFrom(const std::string& client, Object* o);
// Gives o a path (the one asked for, or a new one under kObjectsPath).
std::string Export(Object* o, const std::string& path);
int OnCall(sd_bus_message* m, void* userdata, sd_bus_error* error);
// Takes a call OnCall accepted: queued to run from the loop, or answered Busy.
int Queue(sd_bus_message* m);
// Runs a queued call (outside sd_bus_process, so that a member may pump
// messages while the connection goes on being read).
void Serve(sd_bus_message* m);

}   // namespace ole::bus
