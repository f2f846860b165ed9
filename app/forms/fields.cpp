/*
 * Exposes a form field and a collection of fields to automation through dispatch tables that map
 * names to getters, setters and methods. Each class builds its table once and its constructor
 * hands it to the ole::Object base, so instances share one table and the handlers find their data
 * through the object passed in. Small helpers make getters from member pointers, and some setters
 * accept a value without storing it.
 */
#include "app/forms/fields.h"

#include <algorithm>

namespace karvex {

using ole::Variant;
using ole::VarType;

namespace {

// Unchecked casts: they hold because each table is passed to the base only by the constructor of
// the class its handlers cast to.
CTermField& F(ole::Object& o) { return static_cast<CTermField&>(o); }
CSimpleCollect& C(ole::Object& o) { return static_cast<CSimpleCollect&>(o); }

// Captures which member to read, not whose, so one getter serves every field.
ole::Getter Short(int16_t CTermField::*m) {
  return [m](ole::Object& o) { return Variant::I2(F(o).*m); };
}
ole::Getter Text(std::string CTermField::*m) {
  return [m](ole::Object& o) { return Variant::Str(F(o).*m); };
}
ole::Getter Zero() {
  return [](ole::Object&) { return Variant::I2(0); };
}
// Setter for properties that take an assignment but keep their value.
void Ignore(ole::Object&, const Variant&) {}

}   // namespace

CTermField::CTermField() : ole::Object(Table()) {}

const ole::DispatchTable& CTermField::Table() {
  // A function-local static is initialised on the first call, once even with several threads.
  static const ole::DispatchTable t = [] {
    ole::DispatchTable table("Field", "org.tarnwick.Field");
    table.Property("Flag", VarType::I2, Short(&CTermField::m_nFlag),
                   [](ole::Object& o, const Variant& v) { F(o).m_nFlag = int16_t(v.i); });
    table.Property("Screen", VarType::String, Text(&CTermField::m_strScreen),
                   [](ole::Object& o, const Variant& v) { F(o).m_strScreen = v.s; });
    table.Property("Value", VarType::String, Text(&CTermField::m_strValue), Ignore);
    // The member is a number; any nonzero value reads as true.
    table.Property(
        "Edit", VarType::Bool, [](ole::Object& o) { return Variant::Bool(F(o).m_nEdit != 0); }, Ignore);
    table.Property("Modified", VarType::I2, Zero(), Ignore);
    table.Property("Mask", VarType::String, Text(&CTermField::m_strMask), Ignore);
    table.ReadOnly("Length", VarType::I2, Short(&CTermField::m_nLength));
    table.ReadOnly("Type", VarType::I2, Zero());
    table.ReadOnly("Count", VarType::I2, Short(&CTermField::m_nCount));
    table.ReadOnly("DisplayLength", VarType::I2, Zero());
    table.ReadOnly("ControlType", VarType::I2, Zero());
    table.ReadOnly("Label", VarType::String, Text(&CTermField::m_strLabel));
    table.ReadOnly("Name", VarType::String, Text(&CTermField::m_strName));
    // No validation rule exists for a field: the answer is an empty value.
    table.Method("IsValid", VarType::Variant, {VarType::Variant},
                 [](ole::Object&, const ole::Args&) { return Variant{}; });
    table.ReadOnly("Column", VarType::I2, Short(&CTermField::m_nColumn));
    table.ReadOnly("Row", VarType::I2, Short(&CTermField::m_nRow));
    return table;
  }();
  return t;
}

CSimpleCollect::CSimpleCollect() : ole::Object(Table()) {}

ole::Ref CSimpleCollect::At(int64_t index) const {
  // Indexes start at 0: with three elements 0 to 2 are valid, anything else gives an empty
  // reference. The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || index >= int64_t(m_elements.size())) return {};
  return m_elements[size_t(index)];
}

const ole::DispatchTable& CSimpleCollect::Table() {
  static const ole::DispatchTable t = [] {
    ole::DispatchTable table("Fields", "org.tarnwick.Fields");
    // I2 is a signed 16-bit value, so the size is capped: 40000 elements read as 32767 instead of
    // wrapping to -25536.
    table.ReadOnly("Count", VarType::I2,
                   [](ole::Object& o) { return Variant::I2(int16_t(std::min<size_t>(C(o).Size(), 32767))); });
    table.Method("Item", VarType::Object, {VarType::I2},
                 [](ole::Object& o, const ole::Args& a) { return Variant::Obj(C(o).At(a[0].i)); });
    return table;
  }();
  return t;
}

}   // namespace karvex
