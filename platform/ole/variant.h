// Automation values: the kinds a dispatch table declares for its members and the
// coercions between them that the dispatch layer applies to every argument.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ole {

class Object;

// An intrusive reference to an automation object; null is the null object.
class Ref {
 public:
  Ref() = default;
  Ref(Object* o);   // adds a reference
  Ref(const Ref& r) : Ref(r.p_) {}
  Ref(Ref&& r) noexcept : p_(r.p_) { r.p_ = nullptr; }
  Ref& operator=(Ref r) noexcept {
    std::swap(p_, r.p_);
    return *this;
  }
  ~Ref();
  Object* get() const { return p_; }
  Object* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const Ref& r) const { return p_ == r.p_; }

 private:
  Object* p_ = nullptr;
};

// What a member takes or returns. Variant as a declared type accepts any value.
enum class VarType : uint8_t { Empty, I2, I4, R4, String, Bool, Object, Variant };
const char* VarTypeName(VarType t);

// Why a call was refused before or instead of running a member.
enum class Error : uint8_t {
  None,
  UnknownName,
  MemberNotFound,
  BadParamCount,
  TypeMismatch,
  Overflow,
  ReadOnly,
  ObjectGone,
};
const char* ErrorName(Error e);   // "TypeMismatch": the tail of the bus error name

struct Fault {
  Error code = Error::None;
  std::string message;
  explicit operator bool() const { return code != Error::None; }
};

struct Variant {
  VarType type = VarType::Empty;   // never Variant: a value always has a kind of its own
  int32_t i = 0;                   // I2 (within 16 bits), I4, Bool (-1 or 0)
  float r = 0;                     // R4
  std::string s;                   // String: the system's bytes, NULs allowed
  Ref obj;                         // Object; null is the null object
  // A by-reference value stands for the caller's variable it points at.
  std::shared_ptr<Variant> ref;

  static Variant I2(int16_t v) {
    Variant x;
    x.type = VarType::I2;
    x.i = v;
    return x;
  }
  static Variant I4(int32_t v) {
    Variant x;
    x.type = VarType::I4;
    x.i = v;
    return x;
  }
  static Variant R4(float v) {
    Variant x;
    x.type = VarType::R4;
    x.r = v;
    return x;
  }
  static Variant Str(std::string v) {
    Variant x;
    x.type = VarType::String;
    x.s = std::move(v);
    return x;
  }
  static Variant Bool(bool v) {
    Variant x;
    x.type = VarType::Bool;
    x.i = v ? -1 : 0;
    return x;
  }
  static Variant Obj(Ref o) {
    Variant x;
    x.type = VarType::Object;
    x.obj = std::move(o);
    return x;
  }
  static Variant ByRef(std::shared_ptr<Variant> target) {
    Variant x;
    x.ref = std::move(target);
    return x;
  }

  bool IsByRef() const { return ref != nullptr; }
  // The value itself, following by-reference links.
  const Variant& Resolved() const;
};

// Converts v (by-reference resolved) to kind `to`. Text that is no number where a
// number is wanted is a type mismatch; a number outside the target's range an
// overflow; objects convert to nothing but objects (and Variant).
bool Coerce(const Variant& v, VarType to, Variant* out, Fault* fault);

}   // namespace ole
