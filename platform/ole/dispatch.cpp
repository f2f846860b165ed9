/*
 * Calls by id or by member are checked against a table and then run through the callbacks stored
 * in it. Invoke finds the member, settles from its kind and the flags what is meant, and passes on
 * to Get, Put or Call, which coerce the values and run the callback. Tables are built by chained
 * calls whose order fixes the ids. Objects count their references, and ClientRefs keeps a matching
 * count per client so that both go up and down together.
 */
#include "platform/ole/dispatch.h"

#include <algorithm>
#include <cctype>

namespace ole {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values other than EOF, and bytes from 0x80 up are negative
  // where char is signed, hence the cast.
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

// Built on first use, so it is ready even if an object is destroyed or a hook set during static
// initialization.
std::function<void(Object*)>& DestroyHook() {
  static std::function<void(Object*)> hook;
  return hook;
}

}   // namespace

// ---- tables ----------------------------------------------------------------------

DispatchTable::DispatchTable(std::string className, std::string iface, std::string defaultMember)
    : className_(std::move(className)), iface_(std::move(iface)), defaultName_(std::move(defaultMember)) {}

// The size after the push is the new member's id, so the first one added gets 1. When two names
// differ only in case, emplace keeps the earlier id, and the default member is likewise the first
// match.
DispatchTable& DispatchTable::Property(std::string name, VarType type, Getter get, Putter put) {
  Member m;
  m.name = std::move(name);
  m.kind = MemberKind::Property;
  m.type = type;
  m.get = std::move(get);
  m.put = std::move(put);
  members_.push_back(std::move(m));
  byLowerName_.emplace(Lower(members_.back().name), int32_t(members_.size()));
  if (Lower(members_.back().name) == Lower(defaultName_) && defaultId_ == kDispIdUnknown)
    defaultId_ = int32_t(members_.size());
  return *this;
}

// Goes through Property for the id and name entries, then changes the kind of the member just
// added.
DispatchTable& DispatchTable::ReadOnly(std::string name, VarType type, Getter get) {
  Property(std::move(name), type, std::move(get), nullptr);
  members_.back().kind = MemberKind::ReadOnlyProperty;
  return *this;
}

DispatchTable& DispatchTable::Method(std::string name, VarType result, std::vector<VarType> args, MethodFn call) {
  Member m;
  m.name = std::move(name);
  m.kind = MemberKind::Method;
  m.type = result;
  m.args = std::move(args);
  m.call = std::move(call);
  members_.push_back(std::move(m));
  byLowerName_.emplace(Lower(members_.back().name), int32_t(members_.size()));
  if (Lower(members_.back().name) == Lower(defaultName_) && defaultId_ == kDispIdUnknown)
    defaultId_ = int32_t(members_.size());
  return *this;
}

// Works on the last member, so it must directly follow the call that added it; on an empty table
// it does nothing.
DispatchTable& DispatchTable::ReadConsumes() {
  if (!members_.empty()) members_.back().readConsumes = true;
  return *this;
}

DispatchTable& DispatchTable::Signal(std::string name) {
  signals_.push_back(std::move(name));
  return *this;
}

int32_t DispatchTable::IdOfName(std::string_view name) const {
  auto it = byLowerName_.find(Lower(name));
  return it == byLowerName_.end() ? kDispIdUnknown : it->second;
}

// The pointer leads into the member vector and goes stale when another member is added, so a table
// must be complete before calls use it.
const Member* DispatchTable::MemberOf(int32_t dispid) const {
  if (dispid == kDispIdValue) dispid = defaultId_;
  if (dispid < 1 || dispid > int32_t(members_.size())) return nullptr;
  return &members_[size_t(dispid - 1)];
}

const Member* DispatchTable::MemberNamed(std::string_view exactName) const {
  for (const Member& m : members_)
    if (m.name == exactName) return &m;
  return nullptr;
}

// ---- objects ------------------------------------------------------------------------

Object::~Object() {
  // By now the derived parts are already destroyed. The hook may use the address as a key, but
  // must not call into the derived object.
  if (DestroyHook()) DestroyHook()(this);
}

// The count starts at zero, so a reference must have been added before the first release. The
// caller must not touch the object afterwards unless it holds another reference. The count is a
// plain int, with no locking.
void Object::Release() {
  if (--refs_ == 0) delete this;
}

void Object::SetDestroyHook(std::function<void(Object*)> hook) { DestroyHook() = std::move(hook); }

namespace {

Fault Gone(const Object& o) {
  return Fault{Error::ObjectGone, "the " + o.Table().ClassName() + " object is no longer connected"};
}

Fault Refused(Error e, std::string message) { return Fault{e, std::move(message)}; }

}   // namespace

// A missing getter reads as Empty, which is then coerced to the declared type like any other
// value.
Fault Object::Get(const Member& m, Variant* result) {
  if (!connected_) return Gone(*this);
  if (m.kind == MemberKind::Method) return Refused(Error::MemberNotFound, m.name + " is a method, not a property");
  Ref keep(this);   // a member may drop the caller's last reference
  Variant v = m.get ? m.get(*this) : Variant{};
  Fault f;
  if (!Coerce(v, m.type, result, &f)) return f;
  return {};
}

Fault Object::Put(const Member& m, const Variant& value) {
  if (!connected_) return Gone(*this);
  if (m.kind == MemberKind::Method) return Refused(Error::MemberNotFound, m.name + " is a method, not a property");
  if (m.kind == MemberKind::ReadOnlyProperty) return Refused(Error::ReadOnly, m.name + " is read-only");
  Variant v;
  Fault f;
  // Coercion comes before the putter, so a value of the wrong kind leaves the property untouched.
  if (!Coerce(value, m.type, &v, &f)) {
    f.message = m.name + ": " + f.message;
    return f;
  }
  Ref keep(this);
  if (m.put) m.put(*this, v);
  return {};
}

Fault Object::Call(const Member& m, const Args& args, Variant* result) {
  if (!connected_) return Gone(*this);
  if (m.kind != MemberKind::Method) return Refused(Error::MemberNotFound, m.name + " is a property, not a method");
  if (args.size() != m.args.size())
    return Refused(Error::BadParamCount, m.name + " takes " + std::to_string(m.args.size()) + " argument(s), " +
                                             std::to_string(args.size()) + " given");
  // All arguments are coerced into a copy before the method runs, so a bad third argument means
  // that nothing has happened yet. Messages count arguments from 1.
  Args coerced(args.size());
  for (size_t i = 0; i < args.size(); i++) {
    Fault f;
    if (!Coerce(args[i], m.args[i], &coerced[i], &f)) {
      f.message = m.name + " argument " + std::to_string(i + 1) + ": " + f.message;
      return f;
    }
  }
  Ref keep(this);
  Variant v = m.call ? m.call(*this, coerced) : Variant{};
  // A method declared without a result has whatever its callback returned dropped.
  if (m.type == VarType::Empty) {
    *result = Variant{};
    return {};
  }
  Fault f;
  // A fault here comes after the method has run, so its effects stand although the caller sees an
  // error.
  if (!Coerce(v, m.type, result, &f)) return f;
  return {};
}

Fault Object::Invoke(int32_t dispid, uint16_t flags, const Args& args, Variant* result) {
  *result = Variant{};
  if (!connected_) return Gone(*this);
  const Member* m = table_->MemberOf(dispid);
  if (!m) return Refused(Error::MemberNotFound, "no member with id " + std::to_string(dispid));
  if (m->kind == MemberKind::Method) {
    // A property get on a method counts as a call, since a caller may not know which of the two a
    // name is.
    if (!(flags & (kMethod | kPropertyGet)))
      return Refused(Error::MemberNotFound, m->name + " is a method and can only be called");
    return Call(*m, args, result);
  }
  // Put is tested first, so flags 6 (put and get) write the property. Flags 1, a method call, read
  // it if no arguments are given.
  if (flags & kPropertyPut) {
    if (args.size() != 1)
      return Refused(Error::BadParamCount,
                     m->name + " is set with exactly one value, " + std::to_string(args.size()) + " given");
    return Put(*m, args[0]);
  }
  if (!(flags & (kMethod | kPropertyGet))) return Refused(Error::MemberNotFound, "no such kind of call");
  if (!args.empty())
    return Refused(Error::BadParamCount,
                   m->name + " is read without arguments, " + std::to_string(args.size()) + " given");
  return Get(*m, result);
}

// ---- references held by clients -----------------------------------------------------

void ClientRefs::Hand(const std::string& client, Object* o) {
  if (!o) return;
  o->AddRef();
  held_[client][o]++;
}

bool ClientRefs::Release(const std::string& client, Object* o) {
  auto c = held_.find(client);
  if (c == held_.end()) return false;
  auto it = c->second.find(o);
  if (it == c->second.end()) return false;
  // Entries go when they reach zero, because the other queries take the mere presence of an entry
  // to mean that a reference is held.
  if (--it->second == 0) c->second.erase(it);
  if (c->second.empty()) held_.erase(c);
  // Done last: this may destroy the object, and its destructor may come back into this table, so
  // no iterator may be needed after it.
  o->Release();
  return true;
}

void ClientRefs::DropClient(const std::string& client) {
  auto c = held_.find(client);
  if (c == held_.end()) return;
  std::map<Object*, int> refs = std::move(c->second);
  // Clear passes the very key erased here as client, so the name must not be used from this point
  // on.
  held_.erase(c);
  // Releasing may destroy objects whose destructors release others: the table
  // is already out of reach then.
  for (auto& [o, n] : refs)
    for (int i = 0; i < n; i++) o->Release();
}

void ClientRefs::Clear() {
  while (!held_.empty()) DropClient(held_.begin()->first);
}

int ClientRefs::Count(const std::string& client, Object* o) const {
  auto c = held_.find(client);
  if (c == held_.end()) return 0;
  auto it = c->second.find(o);
  return it == c->second.end() ? 0 : it->second;
}

bool ClientRefs::HeldByAnyone(Object* o) const {
  return std::any_of(held_.begin(), held_.end(), [o](const auto& c) { return c.second.count(o) > 0; });
}

// Returns copies of the names, so the caller may drop clients while walking the list.
std::vector<std::string> ClientRefs::Clients() const {
  std::vector<std::string> out;
  for (auto& [c, refs] : held_) out.push_back(c);
  return out;
}

}   // namespace ole
