// A small automation object for the tests: one member of each kind the tables use.
#pragma once

#include "platform/ole/dispatch.h"

namespace oletest {

// Gives the tests an automation object whose plain fields are reached through a dispatch table.
// Getters wrap a field in a Variant, while setters and methods read the raw i, r or s of what they
// are given. They check no kinds themselves, so values must already have been coerced to the
// declared ones.
struct Gadget : ole::Object {
  int16_t level = 0;
  std::string label;
  bool on = false;
  float ratio = 0;
  // Only Add raises this, so Calls tells whether the body of Add ran.
  int calls = 0;
  static const ole::DispatchTable& Table();
  Gadget() : ole::Object(Table()) {}
};

inline const ole::DispatchTable& Gadget::Table() {
  using ole::Variant;
  using ole::VarType;
  // The lambda runs once, on the first call; later calls return the same table.
  static ole::DispatchTable t = [] {
    ole::DispatchTable table("Gadget", "org.tarnwick.Gadget", "Label");
    // The cast is unchecked: these members may run only on an object that is a Gadget.
    auto g = [](ole::Object& o) -> Gadget& { return static_cast<Gadget&>(o); };
    table.Property(
        "Level", VarType::I2, [g](ole::Object& o) { return Variant::I2(g(o).level); },
        [g](ole::Object& o, const Variant& v) { g(o).level = int16_t(v.i); });
    table.Property(
        "Label", VarType::String, [g](ole::Object& o) { return Variant::Str(g(o).label); },
        [g](ole::Object& o, const Variant& v) { g(o).label = v.s; });
    table.Property(
        "On", VarType::Bool, [g](ole::Object& o) { return Variant::Bool(g(o).on); },
        [g](ole::Object& o, const Variant& v) { g(o).on = v.i != 0; });
    table.Property(
        "Ratio", VarType::R4, [g](ole::Object& o) { return Variant::R4(g(o).ratio); },
        [g](ole::Object& o, const Variant& v) { g(o).ratio = v.r; });
    table.ReadOnly("Calls", VarType::I4, [g](ole::Object& o) { return Variant::I4(g(o).calls); });
    table.Method("Add", VarType::I4, {VarType::I4, VarType::I2}, [g](ole::Object& o, const ole::Args& a) {
      g(o).calls++;
      return Variant::I4(a[0].i + a[1].i);
    });
    table.Method("Echo", VarType::Variant, {VarType::Variant}, [](ole::Object&, const ole::Args& a) { return a[0]; });
    table.Method("Child", VarType::Object, {},
                 [](ole::Object&, const ole::Args&) { return Variant::Obj(ole::Ref(new Gadget)); });
    // A null object still has kind Object, unlike the Empty value that Poke returns.
    table.Method("Nothing", VarType::Object, {}, [](ole::Object&, const ole::Args&) { return Variant::Obj({}); });
    table.Method("Poke", VarType::Empty, {VarType::String}, [g](ole::Object& o, const ole::Args& a) {
      g(o).label = a[0].s;
      return Variant{};
    });
    table.Method("Unplug", VarType::Empty, {}, [](ole::Object& o, const ole::Args&) {
      o.Disconnect();
      return Variant{};
    });
    table.Signal("Changed");
    return table;
  }();
  return t;
}

}   // namespace oletest
