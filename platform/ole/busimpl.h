// The bridge's state, shared by its two files.
#pragma once

#include <systemd/sd-bus.h>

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
  UINT timer = 0;      // a deferred one is due when this fires
};

struct State {
  sd_bus* bus = nullptr;
  sd_bus_slot* fallback = nullptr;
  sd_bus_slot* leaving = nullptr;
  int watch = 0;
  UINT timeoutTimer = 0, againTimer = 0;
  int depth = 0;   // members running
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

}  // namespace ole::bus
