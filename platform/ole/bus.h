// The session-bus bridge. Every automation object handed to a client becomes a
// bus object under /org/tarnwick/Tarnwick whose members come from its dispatch
// table: typed methods and properties (org.freedesktop.DBus.Properties) on the
// table's interface, late binding on org.tarnwick.Dispatch (GetIDsOfNames,
// Invoke, Release), and introspection. Calls the dispatch layer refuses are bus
// errors org.tarnwick.Error.NAME; nothing else is.
//
// The connection is watched by the window layer's message loop: calls run one at
// a time on the program's one thread, between window messages.
//
// Types on the bus: short n, integer i, real d, string s (bytes through
// Windows-1252, NUL as U+2400), boolean b, object o (the null object is "/"),
// variant v; an empty value travels as an empty array of variants (av).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ole/dispatch.h"
#include "platform/ole/factory.h"

struct sd_bus_vtable;

namespace ole::bus {

constexpr const char* kRootPath = "/org/tarnwick";
constexpr const char* kObjectsPath = "/org/tarnwick/Tarnwick";   // parent of handed-out objects
constexpr const char* kDispatchInterface = "org.tarnwick.Dispatch";
constexpr const char* kFactoryInterface = "org.tarnwick.ClassFactory";
constexpr const char* kErrorPrefix = "org.tarnwick.Error.";

// Connects to the user's session bus (only that bus) and serves the objects.
// Besides the factories' names the program owns org.tarnwick.Tarnwick.P<pid>,
// by which a second running instance stays reachable.
bool Open(std::string* error);
bool IsOpen();
void Close();   // gives back every client reference

// Serves the factory's object /org/tarnwick/NAME and asks for its bus name
// org.tarnwick.NAME, queued behind an instance that already owns it.
void Publish(ClassFactory* factory);
// Whether this process owns the factory's bus name now.
bool OwnsName(const ClassFactory* factory);
std::string InstanceName();   // org.tarnwick.Tarnwick.P<pid>

// The path of an object handed to a client or published ("" when it is not on the bus).
std::string PathOf(const Object* o);
// Whether any client holds a reference to o.
bool Held(const Object* o);
// Called when the last reference that clients held is given back (by Release or
// by leaving the bus): the end of a process started for automation.
void OnLastRelease(std::function<void()> handler);
// Called when the connection to the bus is lost (the session ended).
void OnConnectionLost(std::function<void()> handler);

// Sends the table signal `name` of o to every listener, at most 20 times a
// second per object and signal: a notice within the quiet time is sent once,
// when it ends. Objects not on the bus send nothing.
void Notify(Object* o, const std::string& name);

// From inside a member: the reply to the current call goes out, then the
// process ends with `code` (by the handler set here, std::exit by default).
void ExitAfterReply(int code);
void SetExitHandler(std::function<void(int)> handler);

// A member that answers later (a wait that must not hold up other clients):
// DeferReply, called inside the member, takes the call being served, and what
// the member returns is not sent. Answer sends the reply from the loop later,
// once; a reply dropped unanswered tells the client the object is gone. Null
// outside a bus call (an in-process Invoke), where the member answers at once.
class DeferredReply {
 public:
  virtual ~DeferredReply() = default;
  virtual void Answer(const Variant& v) = 0;
  virtual const std::string& Client() const = 0;
};
std::shared_ptr<DeferredReply> DeferReply();

// Members whose types the dispatch tables do not carry (structures, byte
// arrays) are served as a plain sd-bus vtable for interface on path, beside
// what the bridge serves there; calls run on the program's thread like the
// others. False without a bus or when sd-bus refuses the table.
bool AddVtable(const std::string& path, const char* interface, const sd_bus_vtable* vtable, void* userdata);

}   // namespace ole::bus
