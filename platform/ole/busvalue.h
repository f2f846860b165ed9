// Reading and writing automation values in bus messages (inside the bridge).
#pragma once

#include <systemd/sd-bus.h>

#include <string>

#include "platform/ole/dispatch.h"

namespace ole::bus {

// The bus signature of a declared kind; 0 for Empty (no value).
char SignatureOf(VarType t);
// Reads one complete value at the message's read position: any basic type or a
// variant of one. Object paths name objects on the bus ("/" the null object).
bool ReadValue(sd_bus_message* m, Variant* out, Fault* fault);
// Reads every remaining top-level value.
bool ReadValues(sd_bus_message* m, Args* out, Fault* fault);
// Appends v as declared kind t (Variant: wrapped in a variant of its own kind).
// Objects are handed to `client` with a reference. Returns a negative errno.
int AppendValue(sd_bus_message* m, const Variant& v, VarType t, const std::string& client);

// Bridge internals the value code uses.
Object* ObjectAtPath(const std::string& path);
std::string HandTo(const std::string& client, Object* o);   // the object's path

}   // namespace ole::bus
