// Plain sd-bus vtables beside the bridge's own objects.
#include "platform/ole/busimpl.h"

namespace ole::bus {

bool AddVtable(const std::string& path, const char* interface, const sd_bus_vtable* vtable, void* userdata) {
  State& s = S();
  // A floating slot: the table lives as long as the connection.
  return s.bus && sd_bus_add_object_vtable(s.bus, nullptr, path.c_str(), interface, vtable, userdata) >= 0;
}

}   // namespace ole::bus
