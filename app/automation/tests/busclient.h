// A small synchronous bus client for the tests: calls with their error names,
// properties, and waiting for a name or a signal.
#pragma once

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

namespace at {

constexpr const char* kName = "org.tarnwick.Tarnwick";
constexpr const char* kDocPath = "/org/tarnwick/Tarnwick";
constexpr const char* kTerminal = "org.tarnwick.Terminal";
constexpr const char* kField = "org.tarnwick.Field";
constexpr const char* kDispatch = "org.tarnwick.Dispatch";
constexpr const char* kProps = "org.freedesktop.DBus.Properties";

class Client {
 public:
  Client();
  ~Client();
  sd_bus* bus() const { return bus_; }
  const std::string& dest() const { return dest_; }
  void SetDestination(std::string d) { dest_ = std::move(d); }
  // Waits until someone owns the name.
  bool WaitForName(const std::string& name, int timeoutMs);

  // The call's error name, "" on success. reply (when given) must be unref'd.
  std::string Call(const std::string& path, const char* iface, const char* member, sd_bus_message** reply,
                   const char* types, ...);
  std::string Terminal();   // the path Document.Terminal returns
  std::string GetString(const std::string& path, const char* iface, const char* prop);
  int64_t GetNumber(const std::string& path, const char* iface, const char* prop);
  std::string SetString(const std::string& path, const char* iface, const char* prop, const std::string& v);
  std::string SetInt(const std::string& path, const char* iface, const char* prop, int32_t v);
  // Typed method with no arguments returning a string / an int / an object path.
  std::string CallString(const std::string& path, const char* member, const char* types = nullptr, ...);
  // Waits for `member` signals from path; returns how many came before the predicate held.
  void Listen(const std::string& path, const char* member);
  int Signals() const { return signals_; }
  void Pump(int ms);

 private:
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::string dest_ = kName;
  int signals_ = 0;
};

}   // namespace at
