// Dispatch tables and automation objects. A table lists an object's members by
// name; a member's dispatch id is its position in the table counted from 1, and
// the default member also answers id 0. Names match without regard to case.
// Invoke checks the call against the table (kind, argument count, argument
// kinds, coerced as variant.h says) before any member runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/variant.h"

namespace ole {

constexpr int32_t kDispIdValue = 0;   // the object's value: its default member
constexpr int32_t kDispIdUnknown = -1;

// Invoke flags; a get and a method call may be asked for together.
enum : uint16_t { kMethod = 1, kPropertyGet = 2, kPropertyPut = 4 };

enum class MemberKind : uint8_t { Property, ReadOnlyProperty, Method };

class Object;
using Args = std::vector<Variant>;
using Getter = std::function<Variant(Object&)>;
using Putter = std::function<void(Object&, const Variant&)>;
using MethodFn = std::function<Variant(Object&, const Args&)>;

struct Member {
  std::string name;
  MemberKind kind = MemberKind::Method;
  VarType type = VarType::Empty;   // property type, or method result (Empty: none)
  std::vector<VarType> args;       // method arguments
  Getter get;
  Putter put;   // Property: a null putter accepts and drops the value
  MethodFn call;
  // Reading takes something away (received bytes): left out of a dump of all properties.
  bool readConsumes = false;
};

class DispatchTable {
 public:
  // iface: the bus interface holding the typed members ("org.tarnwick.Terminal");
  // defaultMember: name of the member that answers kDispIdValue, empty for none.
  DispatchTable(std::string className, std::string iface, std::string defaultMember = {});

  DispatchTable& Property(std::string name, VarType type, Getter get, Putter put);
  DispatchTable& ReadOnly(std::string name, VarType type, Getter get);
  DispatchTable& Method(std::string name, VarType result, std::vector<VarType> args, MethodFn call);
  // Marks the member added last as one whose read takes something away.
  DispatchTable& ReadConsumes();
  // Signals are not dispatched; the bus bridge declares and emits them.
  DispatchTable& Signal(std::string name);

  const std::string& ClassName() const { return className_; }
  const std::string& Interface() const { return iface_; }
  const std::vector<Member>& Members() const { return members_; }
  const std::vector<std::string>& Signals() const { return signals_; }
  // Dispatch id of a name in any case; kDispIdUnknown when there is none.
  int32_t IdOfName(std::string_view name) const;
  // The member behind an id (kDispIdValue: the default member); null when none.
  const Member* MemberOf(int32_t dispid) const;
  // The member of exactly this name (typed bus members are case-sensitive).
  const Member* MemberNamed(std::string_view exactName) const;

 private:
  std::string className_, iface_, defaultName_;
  std::vector<Member> members_;
  std::vector<std::string> signals_;
  std::map<std::string, int32_t> byLowerName_;
  int32_t defaultId_ = kDispIdUnknown;
};

// An automation object. Its life is counted: the creator holds the first
// reference through a Ref, and the object goes when the last one does. An object
// whose backing state is gone is disconnected: every call then fails with
// ObjectGone instead of reaching the member.
class Object {
 public:
  explicit Object(const DispatchTable& table) : table_(&table) {}
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void AddRef() { refs_++; }
  void Release();
  int RefCount() const { return refs_; }

  const DispatchTable& Table() const { return *table_; }
  bool Connected() const { return connected_; }
  void Disconnect() { connected_ = false; }

  // The checked call. args in the caller's order; *result gets the member's
  // value coerced to its declared kind (Empty for no result).
  Fault Invoke(int32_t dispid, uint16_t flags, const Args& args, Variant* result);
  // Typed entry points for bus members and tests, by exact member.
  Fault Get(const Member& m, Variant* result);
  Fault Put(const Member& m, const Variant& value);
  Fault Call(const Member& m, const Args& args, Variant* result);

  // Watchers of the object's life (the bus bridge forgets an object's path).
  static void SetDestroyHook(std::function<void(Object*)> hook);

 private:
  const DispatchTable* table_;
  int refs_ = 0;
  bool connected_ = true;
};

// References that clients hold, counted per client, so that a client that goes
// away gives back all of its references at once. Each counted reference is one
// reference on the object.
class ClientRefs {
 public:
  ~ClientRefs() { Clear(); }
  void Hand(const std::string& client, Object* o);
  // false when the client holds no reference to o.
  bool Release(const std::string& client, Object* o);
  void DropClient(const std::string& client);
  void Clear();
  int Count(const std::string& client, Object* o) const;
  bool HeldByAnyone(Object* o) const;
  bool Empty() const { return held_.empty(); }
  std::vector<std::string> Clients() const;

 private:
  std::map<std::string, std::map<Object*, int>> held_;
};

}   // namespace ole
