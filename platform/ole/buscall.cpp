// One call on the bus: find the object behind the path, check the call against
// its dispatch table and answer with the member's value or an
// org.tarnwick.Error.* error; and the introspection built from the same tables.
#include <cstring>
#include <set>

#include "platform/ole/busimpl.h"
#include "platform/ole/busvalue.h"
#include "platform/ole/cp1252.h"

namespace ole::bus {

namespace {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";

// Null on either side counts as no match, so interface and member names can be passed straight
// from the message even when the call carries no interface.
bool Is(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The message goes through "%s" because it may hold text sent by the client, such as a property
// name, and a percent sign in it must not be read as a format.
int ReplyFault(sd_bus_message* m, const Fault& f) {
  std::string name = std::string(kErrorPrefix) + ErrorName(f.code);
  return sd_bus_reply_method_errorf(m, name.c_str(), "%s", f.message.c_str());
}

int ReplyFault(sd_bus_message* m, Error e, std::string message) { return ReplyFault(m, Fault{e, std::move(message)}); }

// A reply holding one value of kind t (none for Empty).
int ReplyValue(sd_bus_message* m, const Variant& v, VarType t, const std::string& client) {
  // The steps run as a chain: the first negative r skips the rest and is returned. The unref
  // stands outside the chain, so a half-built reply is freed too, and it accepts null. Sending on
  // a null bus uses the connection the message belongs to.
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = AppendValue(reply, v, t, client);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The call a member runs for, which DeferReply may take.
struct Serving {
  sd_bus_message* m = nullptr;
  // How the reply is to be written: Variant for Invoke, the member's declared type for a typed
  // call. It is kept here because a deferred answer is written after the member has returned.
  VarType type = VarType::Empty;
  std::string client;
  // Set by DeferReply and read once the member is back. While it is set, a second DeferReply for
  // the same call gets null.
  bool deferred = false;
};
// Points into the ServingCall on the stack while a method or Invoke runs. Property reads and
// writes through the Properties interface and CreateInstance set nothing here, so DeferReply has
// no call to take from them.
Serving* g_serving = nullptr;

// Makes one call the current one for as long as the scope lasts and puts the former one back on
// every way out. g_serving holds the address of now_, so the object has to stay where it was
// built.
class ServingCall {
 public:
  ServingCall(sd_bus_message* m, VarType type, const std::string& client) : outer_(g_serving) {
    now_ = Serving{m, type, client, false};
    g_serving = &now_;
  }
  ~ServingCall() { g_serving = outer_; }
  bool Deferred() const { return now_.deferred; }

 private:
  Serving now_;
  Serving* outer_;
};

// Owns a reference to the call's message, since RunQueue drops the queue's own reference as soon
// as Serve returns. A non-null m_ means the call is still unanswered.
class Deferred : public DeferredReply {
 public:
  Deferred(sd_bus_message* m, VarType type, std::string client)
      : m_(sd_bus_message_ref(m)), type_(type), client_(std::move(client)) {}
  // An unanswered call gets its error here so the client does not wait for its own timeout. After
  // Close there is no connection to reply on and the message is just released. The unref comes
  // last because the reply is built from m_.
  ~Deferred() override {
    if (m_ && IsOpen()) ReplyFault(m_, Error::ObjectGone, "the wait ended without an answer");
    if (m_) sd_bus_message_unref(m_);
  }
  // Clearing m_ makes the answer final: a second Answer returns at once and the destructor sends
  // no error.
  void Answer(const Variant& v) override {
    if (!m_) return;
    if (IsOpen()) ReplyValue(m_, v, type_, client_);
    sd_bus_message_unref(m_);
    m_ = nullptr;
  }
  const std::string& Client() const override { return client_; }

 private:
  sd_bus_message* m_;
  VarType type_;
  std::string client_;
};

std::string Sender(sd_bus_message* m) {
  const char* s = sd_bus_message_get_sender(m);
  return s ? s : "";
}

// Counts the member as running: calls that come while it pumps messages wait,
// or are told Busy when it holds them up.
struct InCall {
  // Raises S().depth, and RunQueue starts no queued call while that is above zero. The callers
  // wrap just the code that runs the member in a block, so the count is down again before the
  // reply is written.
  InCall() { EnterCall(); }
  ~InCall() { LeaveCall(); }
};

// Tries the name as the table spells it first, then by way of its dispatch id. A method found
// under the name gives null, so Get and Set report that there is no such property.
const Member* PropertyNamed(const Object& o, const char* name) {
  const DispatchTable& t = o.Table();
  const Member* m = t.MemberNamed(name ? name : "");
  if (!m) m = t.MemberOf(t.IdOfName(name ? name : ""));
  return m && m->kind != MemberKind::Method ? m : nullptr;
}

// A missing or empty interface name fits, as the D-Bus Properties interface lets callers leave it
// empty. With InterfaceFits passed, the later error texts need no null check, since a null name
// never fails it.
bool InterfaceFits(const Object& o, const char* iface) { return !iface || !*iface || o.Table().Interface() == iface; }

// ---- introspection -------------------------------------------------------------------

std::string Escape(const std::string& s) {
  // Looks at each input character once, so the ampersands it adds are not escaped again: a<b
  // becomes a&lt;b. The results go between double quotes, where an apostrophe may stand as it is.
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

std::string Arg(const char* name, char type, const char* dir) {
  return std::string("   <arg name=\"") + name + "\" type=\"" + type + "\" direction=\"" + dir + "\"/>\n";
}

std::string TableXml(const DispatchTable& t) {
  std::string x = "  <interface name=\"" + Escape(t.Interface()) + "\">\n";
  // Tells clients not to count on PropertiesChanged for this interface, so they should read a
  // property again rather than trust a cached value. Changes are announced by the table's own
  // signals.
  x += "   <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>\n";
  for (const Member& m : t.Members()) {
    if (m.kind == MemberKind::Method) {
      x += "   <method name=\"" + Escape(m.name) + "\">\n";
      // Arguments are named by position, counting from 1: a method taking a short and a string
      // shows arg1 of type n and arg2 of type s.
      for (size_t i = 0; i < m.args.size(); i++)
        x += " " + Arg(("arg" + std::to_string(i + 1)).c_str(), SignatureOf(m.args[i]), "in");
      if (m.type != VarType::Empty) x += " " + Arg("result", SignatureOf(m.type), "out");
      x += "   </method>\n";
    } else {
      x += std::string("   <property name=\"") + Escape(m.name) + "\" type=\"" + SignatureOf(m.type) + "\" access=\"" +
           (m.kind == MemberKind::ReadOnlyProperty ? "read" : "readwrite") + "\"/>\n";
    }
  }
  // Signals are listed without arguments, which matches Emit: it sends them with no signature.
  for (const std::string& s : t.Signals()) x += "   <signal name=\"" + Escape(s) + "\"/>\n";
  return x + "  </interface>\n";
}

std::string StandardXml() {
  return "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
         "   <method name=\"Introspect\">\n" +
         Arg("xml", 's', "out") +
         "   </method>\n"
         "  </interface>\n"
         "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
         "   <method name=\"Ping\"/>\n"
         "   <method name=\"GetMachineId\">\n" +
         Arg("machine_uuid", 's', "out") +
         "   </method>\n"
         "  </interface>\n";
}

// Fixed text that has to be kept in step by hand with OnProperties and OnDispatch. Array types
// such as as, ai and av are written out because Arg takes a type of one character.
std::string ObjectXml() {
  return "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
         "   <method name=\"Get\">\n" +
         Arg("interface_name", 's', "in") + Arg("property_name", 's', "in") + Arg("value", 'v', "out") +
         "   </method>\n"
         "   <method name=\"GetAll\">\n" +
         Arg("interface_name", 's', "in") +
         "   <arg name=\"props\" type=\"a{sv}\" direction=\"out\"/>\n   </method>\n"
         "   <method name=\"Set\">\n" +
         Arg("interface_name", 's', "in") + Arg("property_name", 's', "in") + Arg("value", 'v', "in") +
         "   </method>\n"
         "   <signal name=\"PropertiesChanged\">\n    <arg type=\"s\" name=\"interface_name\"/>\n"
         "    <arg type=\"a{sv}\" name=\"changed_properties\"/>\n    <arg type=\"as\" "
         "name=\"invalidated_properties\"/>\n"
         "   </signal>\n"
         "  </interface>\n"
         "  <interface name=\"org.tarnwick.Dispatch\">\n"
         "   <method name=\"GetIDsOfNames\">\n   <arg name=\"names\" type=\"as\" direction=\"in\"/>\n"
         "   <arg name=\"dispids\" type=\"ai\" direction=\"out\"/>\n   </method>\n"
         "   <method name=\"Invoke\">\n" +
         Arg("dispid", 'i', "in") + Arg("flags", 'q', "in") + "   <arg name=\"args\" type=\"av\" direction=\"in\"/>\n" +
         Arg("result", 'v', "out") +
         "   </method>\n"
         "   <method name=\"Release\"/>\n"
         "  </interface>\n";
}

std::string FactoryXml() {
  return std::string("  <interface name=\"") + kFactoryInterface + "\">\n   <method name=\"CreateInstance\">\n" +
         Arg("object", 'o', "out") + "   </method>\n  </interface>\n";
}

int ReplyIntrospection(sd_bus_message* m, const std::string& path, const Object* o, bool factory) {
  std::string x =
      "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
  x += StandardXml();
  if (factory) x += FactoryXml();
  if (o) x += ObjectXml() + TableXml(o->Table());
  std::set<std::string> children;
  // The trailing slash keeps a path that merely begins with the same letters from passing as a
  // child. For /org/tarnwick, the path /org/tarnwick/Tarnwick/X1 leaves Tarnwick/X1, which is cut
  // at the slash to Tarnwick. The set lists that child once however many objects lie below it.
  std::string prefix = path + "/";
  auto addChild = [&](const std::string& p) {
    if (p.compare(0, prefix.size(), prefix) != 0) return;
    std::string rest = p.substr(prefix.size());
    children.insert(rest.substr(0, rest.find('/')));
  };
  for (auto& [p, obj] : S().byPath) addChild(p);
  for (ClassFactory* f : S().factories) addChild(f->ObjectPath());
  for (const std::string& c : children) x += " <node name=\"" + c + "\"/>\n";
  x += "</node>\n";
  return sd_bus_reply_method_return(m, "s", x.c_str());
}

// ---- the interfaces of an object --------------------------------------------------------

int OnProperties(sd_bus_message* m, Object& o, const char* member, const std::string& client) {
  const char* iface = nullptr;
  if (Is(member, "GetAll")) {
    if (sd_bus_message_read(m, "s", &iface) < 0) return ReplyFault(m, Error::TypeMismatch, "GetAll takes one string");
    if (!InterfaceFits(o, iface))
      return ReplyFault(m, Error::UnknownName, std::string("no interface ") + iface + " here");
    // Reads that take something away (received bytes) are left out of the dump.
    std::vector<std::pair<const Member*, Variant>> values;
    {
      // All values are read before the reply is begun. If one property faults, the whole GetAll is
      // answered with that fault and no partly filled message has to be thrown away.
      InCall busy;
      for (const Member& p : o.Table().Members()) {
        if (p.kind == MemberKind::Method || p.readConsumes) continue;
        Variant v;
        Fault f = o.Get(p, &v);
        if (f) return ReplyFault(m, f);
        values.emplace_back(&p, std::move(v));
      }
    }
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    // The reply is an array of dictionary entries, each a name and a variant. Containers close in
    // the reverse order of opening: the variant, the entry, and after the loop the array.
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "{sv}");
    for (auto& [p, v] : values) {
      if (r >= 0) r = sd_bus_message_open_container(reply, 'e', "sv");
      if (r >= 0) r = sd_bus_message_append_basic(reply, 's', p->name.c_str());
      // A variant needs its content's signature as a terminated string, so a short property opens
      // it with "n".
      char sig[2] = {SignatureOf(p->type), 0};
      if (r >= 0) r = sd_bus_message_open_container(reply, 'v', sig);
      if (r >= 0) r = AppendValue(reply, v, p->type, client);
      if (r >= 0) r = sd_bus_message_close_container(reply);
      if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    // Success is always 1, because Serve takes 0 to mean that the path is unknown and would send
    // an error on top of the reply.
    return r < 0 ? r : 1;
  }
  const char* name = nullptr;
  bool get = Is(member, "Get"), set = Is(member, "Set");
  if (!get && !set)
    return ReplyFault(m, Error::UnknownName, std::string("no method ") + (member ? member : "") + " on " + kProperties);
  if (sd_bus_message_read(m, "ss", &iface, &name) < 0)
    return ReplyFault(m, Error::TypeMismatch, std::string(member) + " takes an interface and a property name");
  if (!InterfaceFits(o, iface))
    return ReplyFault(m, Error::UnknownName, std::string("no interface ") + iface + " here");
  const Member* p = PropertyNamed(o, name);
  if (!p) return ReplyFault(m, Error::UnknownName, std::string("no property ") + name);
  if (get) {
    Variant v;
    Fault f;
    {
      InCall busy;
      f = o.Get(*p, &v);
    }
    if (f) return ReplyFault(m, f);
    // Get is declared to return v, so the value is wrapped as a variant whatever type the property
    // has.
    return ReplyValue(m, v, VarType::Variant, client) < 0 ? -1 : 1;
  }
  Variant v;
  Fault f;
  // With nothing left to read, peek_type gives 0 and f is still empty, so the client hears
  // BadParamCount. When ReadValue fails with a fault of its own, that one is sent instead.
  if (sd_bus_message_peek_type(m, nullptr, nullptr) <= 0 || !ReadValue(m, &v, &f))
    return ReplyFault(m, f ? f : Fault{Error::BadParamCount, "Set takes a value"});
  // Zero means that more data follows the value. The check stands before Put, so a badly formed
  // Set changes nothing.
  if (sd_bus_message_at_end(m, 0) == 0) return ReplyFault(m, Error::BadParamCount, "Set takes exactly one value");
  {
    InCall busy;
    f = o.Put(*p, v);
  }
  if (f) return ReplyFault(m, f);
  return sd_bus_reply_method_return(m, nullptr);
}

int OnDispatch(sd_bus_message* m, Object& o, const char* member, const std::string& client) {
  if (Is(member, "GetIDsOfNames")) {
    std::vector<int32_t> ids;
    if (sd_bus_message_enter_container(m, 'a', "s") < 0)
      return ReplyFault(m, Error::TypeMismatch, "GetIDsOfNames takes a list of names");
    const char* name = nullptr;
    // The read gives 0 at the end of the array, which ends the loop. One unknown name fails the
    // whole request, so a client never gets a list with gaps.
    while (sd_bus_message_read_basic(m, 's', &name) > 0) {
      int32_t id = o.Table().IdOfName(name);
      if (id == kDispIdUnknown) return ReplyFault(m, Error::UnknownName, std::string("no member ") + name);
      ids.push_back(id);
    }
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    // The length is in bytes: three ids make 12.
    if (r >= 0) r = sd_bus_message_append_array(reply, 'i', ids.data(), ids.size() * sizeof(int32_t));
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r < 0 ? r : 1;
  }
  if (Is(member, "Invoke")) {
    int32_t id = 0;
    uint16_t flags = 0;
    if (sd_bus_message_read(m, "iq", &id, &flags) < 0 || sd_bus_message_enter_container(m, 'a', "v") < 0)
      return ReplyFault(m, Error::TypeMismatch, "Invoke takes (dispid i, flags q, args av)");
    Args args;
    Fault f;
    // The array has been entered, so the end tested here is that of the argument list, not of the
    // message.
    while (sd_bus_message_at_end(m, 0) == 0) {
      Variant v;
      if (!ReadValue(m, &v, &f)) return ReplyFault(m, f);
      args.push_back(std::move(v));
    }
    Variant result;
    {
      InCall busy;
      ServingCall serving(m, VarType::Variant, client);
      f = o.Invoke(id, flags, args, &result);
      // Returning 1 tells Serve that the call is dealt with although no reply has gone out; the
      // Deferred object sends it later and result is dropped. A fault is still reported at once.
      if (!f && serving.Deferred()) return 1;
    }
    if (f) return ReplyFault(m, f);
    return ReplyValue(m, result, VarType::Variant, client) < 0 ? -1 : 1;
  }
  if (Is(member, "Release")) {
    // Giving back the last reference only marks lastReleasePending. The handler runs from
    // RunPending after the queue has had its turn, so this reply is sent before a handler that may
    // end the program.
    if (!ReleaseFrom(client, &o))
      return ReplyFault(m, Error::MemberNotFound, "this client holds no reference to the object");
    return sd_bus_reply_method_return(m, nullptr);
  }
  return ReplyFault(m, Error::UnknownName,
                    std::string("no method ") + (member ? member : "") + " on " + kDispatchInterface);
}

int OnTyped(sd_bus_message* m, Object& o, const Member& mem, const std::string& client) {
  if (mem.kind != MemberKind::Method) return 0;
  Args args;
  Fault f;
  if (!ReadValues(m, &args, &f)) return ReplyFault(m, f);
  Variant result;
  {
    InCall busy;
    // The reply is written in the member's declared type, as introspection promises, where Invoke
    // would wrap it in a variant.
    ServingCall serving(m, mem.type, client);
    f = o.Call(mem, args, &result);
    if (!f && serving.Deferred()) return 1;
  }
  if (f) return ReplyFault(m, f);
  return ReplyValue(m, result, mem.type, client) < 0 ? -1 : 1;
}

int OnObject(sd_bus_message* m, Object& o, const char* iface, const char* member, const std::string& client) {
  // The member may give up the last other reference to the object, and so may Release. This one
  // keeps o and its table usable until the reply is made.
  Ref keep(&o);
  if (Is(iface, kProperties)) return OnProperties(m, o, member, client);
  if (Is(iface, kDispatchInterface)) return OnDispatch(m, o, member, client);
  if (!iface || o.Table().Interface() == iface) {
    // D-Bus lets a call leave out the interface. The table's methods are then tried first and the
    // Dispatch ones after, so a table method named Release would hide the Dispatch Release for
    // such calls.
    if (const Member* mem = o.Table().MemberNamed(member ? member : "")) {
      if (mem->kind == MemberKind::Method) return OnTyped(m, o, *mem, client);
    }
    if (!iface) return OnDispatch(m, o, member, client);
    return ReplyFault(m, Error::UnknownName, std::string("no method ") + (member ? member : "") + " on " + iface);
  }
  return ReplyFault(m, Error::UnknownName, std::string("no interface ") + iface + " here");
}

ClassFactory* FactoryAt(const std::string& path) {
  for (ClassFactory* f : S().factories)
    if (f->ObjectPath() == path) return f;
  return nullptr;
}

// The call as it would have been answered inside sd_bus_process: 0 for a path
// that is none of ours, below zero for a failure the caller hears as an errno.
int Answer(sd_bus_message* m) {
  std::string path = sd_bus_message_get_path(m) ? sd_bus_message_get_path(m) : "";
  const char* iface = sd_bus_message_get_interface(m);
  const char* member = sd_bus_message_get_member(m);
  std::string client = Sender(m);
  bool introspect = Is(iface, kIntrospectable) && Is(member, "Introspect");
  // Both lookups can succeed, since a published object lives at its factory's own path. The
  // factory is asked first, so that CreateInstance is not taken for a call on the object.
  ClassFactory* factory = FactoryAt(path);
  Object* o = ObjectAtPath(path);
  if (factory) {
    if (Is(iface, kFactoryInterface)) {
      if (!Is(member, "CreateInstance")) return ReplyFault(m, Error::UnknownName, std::string("no method ") + member);
      Ref made;
      {
        InCall busy;
        made = factory->CreateInstance();
      }
      // Export keeps the first path an object gets. A published object therefore has to be placed
      // at the factory's path before anything exports it without one and gives it a numbered path.
      if (made && factory->Kind() == ClassFactory::Instancing::Published) Export(made.get(), factory->ObjectPath());
      return ReplyValue(m, Variant::Obj(made), VarType::Object, client) < 0 ? -1 : 1;
    }
    if (factory->Kind() == ClassFactory::Instancing::Published && !introspect) {
      Ref pub;
      {
        InCall busy;
        pub = factory->Published();
      }
      if (!pub) return ReplyFault(m, Error::ObjectGone, "the program cannot make its document now");
      // A document made again replaces the one that was at the path.
      if (Object* old = ObjectAtPath(path); old && old != pub.get()) {
        // Both maps are cleared before the new object is exported. If the old object stayed in
        // paths, its later destruction would make OnObjectDestroyed erase the byPath entry that by
        // then belongs to the new one.
        S().paths.erase(old);
        S().byPath.erase(path);
      }
      o = ObjectAtPath(Export(pub.get(), factory->ObjectPath()));
    }
  }
  if (introspect) {
    if (factory && factory->Kind() == ClassFactory::Instancing::Published && !o) o = factory->Published().get();
    if (o) Export(o, factory ? factory->ObjectPath() : path);
    bool parent = path == kRootPath;
    // A path with nothing of its own still counts as a node when an exported object lies below it,
    // so tools can walk down the tree from the root.
    for (auto& [p, obj] : S().byPath) parent = parent || p.compare(0, path.size() + 1, path + "/") == 0;
    if (!o && !factory && !parent) return 0;
    return ReplyIntrospection(m, path, o, factory != nullptr);
  }
  if (!o) {
    // A path the bridge gave out whose object has gone.
    if (path.compare(0, std::strlen(kObjectsPath) + 1, std::string(kObjectsPath) + "/") == 0)
      return ReplyFault(m, Error::ObjectGone, "no object at " + path + " any more");
    // Reached when the factory is not of the Published kind: it has no object of its own, so just
    // CreateInstance and introspection work on its path.
    if (factory)
      return ReplyFault(m, Error::UnknownName,
                        std::string("a class factory has no ") + (iface ? iface : "") + "." + (member ? member : ""));
    return 0;
  }
  return OnObject(m, *o, iface, member, client);
}

// Whether a call to path is ours to answer (else sd-bus answers it).
bool Ours(const std::string& path, bool introspect) {
  // Asked while the connection is being read, so it only looks things up and creates no published
  // object. Things may change before the queued call runs, which is why Answer looks again. The
  // introspection tests here have to agree with those in Answer.
  if (FactoryAt(path) || ObjectAtPath(path)) return true;
  std::string objects = std::string(kObjectsPath) + "/";
  if (path.compare(0, objects.size(), objects) == 0) return true;   // answered ObjectGone
  if (!introspect) return false;
  if (path == kRootPath) return true;
  for (auto& [p, obj] : S().byPath)
    if (p.compare(0, path.size() + 1, path + "/") == 0) return true;
  return false;
}

}   // namespace

std::shared_ptr<DeferredReply> DeferReply() {
  if (!g_serving || g_serving->deferred) return nullptr;
  // The new object copies the message, type and client, because the Serving record is gone once
  // the member's scope ends.
  g_serving->deferred = true;
  return std::make_shared<Deferred>(g_serving->m, g_serving->type, g_serving->client);
}

void Serve(sd_bus_message* m) {
  // This runs from the queue, outside sd_bus_process, so sd-bus no longer turns a handler's return
  // value into a reply. The unknown-object error and the errno reply are therefore sent by hand.
  int r = Answer(m);
  if (r == 0)
    sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_OBJECT, "Unknown object '%s'.", sd_bus_message_get_path(m));
  else if (r < 0)
    sd_bus_reply_method_errno(m, r, nullptr);
}

int OnCall(sd_bus_message* m, void*, sd_bus_error*) {
  // Returning 0 leaves a message to sd-bus and its other handlers. Queue's 1 claims it, which
  // stops sd-bus from answering, and the reference Queue takes keeps the message alive after this
  // callback.
  if (!sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
  std::string path = sd_bus_message_get_path(m) ? sd_bus_message_get_path(m) : "";
  const char* iface = sd_bus_message_get_interface(m);
  const char* member = sd_bus_message_get_member(m);
  if (!Ours(path, Is(iface, kIntrospectable) && Is(member, "Introspect"))) return 0;
  return Queue(m);
}

}   // namespace ole::bus
