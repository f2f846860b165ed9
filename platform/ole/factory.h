// Class factories: how a client gets a first object of a class from a program
// that may not run yet. A factory is known by its programmatic name ("Tarnwick",
// "Terminal"); on the bus that is the name org.tarnwick.NAME with the object
// /org/tarnwick/NAME. Registering the server writes one service file per factory
// so that the bus starts the program (with -Automation) for a client that calls
// a name nobody owns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ole/dispatch.h"

namespace ole {

class ClassFactory {
 public:
  enum class Instancing {
    // The factory's own path is one object of the class, made on first use (the
    // document); CreateInstance returns that object too.
    Published,
    // Every CreateInstance makes a new object.
    PerCall,
  };
  ClassFactory(std::string progId, Instancing instancing, std::function<Ref()> create);

  const std::string& ProgId() const { return progId_; }
  std::string BusName() const { return "org.tarnwick." + progId_; }
  std::string ObjectPath() const { return "/org/tarnwick/" + progId_; }
  Instancing Kind() const { return instancing_; }

  // A null Ref when the program cannot make one now.
  Ref CreateInstance();
  // Published factories: the object at the factory's path (made when missing).
  Ref Published();
  void Forget() { published_ = Ref(); }

 private:
  std::string progId_;
  Instancing instancing_;
  std::function<Ref()> create_;
  Ref published_;
};

// The folder the session bus reads service files from:
// ${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services.
std::string UserServiceFolder();
std::string ServiceFileText(const std::string& busName, const std::string& program);
// Writes (or refreshes) a service file for each factory, naming program with the
// automation switch. false with *error when a file cannot be written.
bool RegisterServer(const std::vector<ClassFactory*>& factories, const std::string& program, std::string* error);

}   // namespace ole
