/*
 * Converts automation values from one kind to another and keeps the reference counts behind Ref.
 * Coerce follows by-reference links, copies a value that already has the wanted kind, and takes
 * the numeric targets through a double: AsNumber reads the source, ToWhole rounds and checks the
 * range. A refusal returns false and fills the fault if there is one; the output is written only
 * on success.
 */
#include "platform/ole/variant.h"

#include <strings.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/ole/dispatch.h"

namespace ole {

// Each non-null Ref owns one reference; copying a Ref comes through here too.
Ref::Ref(Object* o) : p_(o) {
  if (p_) p_->AddRef();
}

// A moved-from Ref is null and releases nothing, so a move leaves the count unchanged.
Ref::~Ref() {
  if (p_) p_->Release();
}

const char* VarTypeName(VarType t) {
  switch (t) {
    case VarType::Empty:
      return "empty";
    case VarType::I2:
      return "short";
    case VarType::I4:
      return "integer";
    case VarType::R4:
      return "real";
    case VarType::String:
      return "string";
    case VarType::Bool:
      return "boolean";
    case VarType::Object:
      return "object";
    case VarType::Variant:
      return "variant";
  }
  return "?";
}

const char* ErrorName(Error e) {
  switch (e) {
    case Error::None:
      return "None";
    case Error::UnknownName:
      return "UnknownName";
    case Error::MemberNotFound:
      return "MemberNotFound";
    case Error::BadParamCount:
      return "BadParamCount";
    case Error::TypeMismatch:
      return "TypeMismatch";
    case Error::Overflow:
      return "Overflow";
    case Error::ReadOnly:
      return "ReadOnly";
    case Error::ObjectGone:
      return "ObjectGone";
  }
  return "Failed";
}

// The result refers into this value or its chain, so it must not outlive them. After 16 links the
// value reached is returned as it is; one made by ByRef has kind Empty, so a cycle of those reads
// as empty.
const Variant& Variant::Resolved() const {
  const Variant* v = this;
  // A chain is short in practice; the bound keeps a cycle from hanging a call.
  for (int depth = 0; v->ref && depth < 16; depth++) v = v->ref.get();
  return *v;
}

namespace {

// Returning false lets a caller refuse and report in one statement.
bool Fail(Fault* f, Error code, std::string message) {
  if (f) *f = Fault{code, std::move(message)};
  return false;
}

// Decimal text as a number: blanks around it allowed, nothing else.
bool ParseNumber(const std::string& s, double* out) {
  // The scan below stops at a NUL, so "12\0x" would otherwise pass as 12.
  if (s.find('\0') != std::string::npos) return false;
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') p++;
  // Blank text is refused, although an Empty value counts as 0.
  if (!*p) return false;
  // Only plain decimal forms: no hex, no inf or nan words.
  for (const char* q = p; *q; q++)
    if (!(std::isdigit(uint8_t(*q)) || *q == '+' || *q == '-' || *q == '.' || *q == 'e' || *q == 'E' || *q == ' ' ||
          *q == '\t'))
      return false;
  char* end = nullptr;
  errno = 0;
  // Too large a number, such as 1e999, comes back infinite and is left to the callers' range
  // checks, which report an overflow.
  double d = std::strtod(p, &end);
  if (end == p) return false;
  while (*end == ' ' || *end == '\t') end++;
  // In "12 5" strtod stops after 12, and the 5 left over refuses the text.
  if (*end) return false;
  *out = d;
  return true;
}

// Rounds before checking the range: for I2, 32767.4 becomes 32767 and fits, while 32767.5 becomes
// 32768 and overflows.
bool ToWhole(double d, double lo, double hi, int32_t* out, Fault* f, VarType to) {
  // NaN compares false with both bounds, so it would slip through the range check into the cast.
  if (std::isnan(d)) return Fail(f, Error::TypeMismatch, std::string("not a number for ") + VarTypeName(to));
  double r = std::nearbyint(d);   // half to even, as the default rounding mode does
  if (r < lo || r > hi) return Fail(f, Error::Overflow, std::string("value out of range for ") + VarTypeName(to));
  *out = int32_t(r);
  return true;
}

std::string RealText(float r) {
  char buf[32];
  // Seven significant digits hide the float's binary tail: 0.1f gives "0.1".
  std::snprintf(buf, sizeof buf, "%.7g", double(r));
  return buf;
}

// The value as a double, for the numeric targets.
bool AsNumber(const Variant& v, double* d, Fault* f, VarType to) {
  switch (v.type) {
    case VarType::Empty:
      *d = 0;
      return true;
    case VarType::I2:
    case VarType::I4:
    // Bool keeps -1 or 0 in i, so True converts to the number -1.
    case VarType::Bool:
      *d = v.i;
      return true;
    case VarType::R4:
      *d = v.r;
      return true;
    case VarType::String:
      // strcasecmp stops at a NUL; the size test refuses "true" with more bytes behind one.
      if (strcasecmp(v.s.c_str(), "true") == 0 && v.s.size() == 4) {
        *d = -1;
        return true;
      }
      if (strcasecmp(v.s.c_str(), "false") == 0 && v.s.size() == 5) {
        *d = 0;
        return true;
      }
      if (ParseNumber(v.s, d)) return true;
      return Fail(f, Error::TypeMismatch, std::string("text is no ") + VarTypeName(to));
    default:
      return Fail(f, Error::TypeMismatch,
                  std::string(VarTypeName(v.type)) + " given where " + VarTypeName(to) + " is wanted");
  }
}

}   // namespace

bool Coerce(const Variant& in, VarType to, Variant* out, Fault* fault) {
  const Variant& v = in.Resolved();
  if (to == VarType::Variant || to == v.type) {
    // ref is left out, so the result is a plain value. Building the copy first lets out be the
    // very variable that in refers to.
    Variant copy;
    copy.type = v.type;
    copy.i = v.i;
    copy.r = v.r;
    copy.s = v.s;
    copy.obj = v.obj;
    *out = std::move(copy);
    return true;
  }
  double d = 0;
  int32_t n = 0;
  switch (to) {
    case VarType::Empty:
      *out = Variant{};
      return true;
    case VarType::I2:
      if (!AsNumber(v, &d, fault, to) || !ToWhole(d, -32768, 32767, &n, fault, to)) return false;
      *out = Variant::I2(int16_t(n));
      return true;
    case VarType::I4:
      if (!AsNumber(v, &d, fault, to) || !ToWhole(d, -2147483648.0, 2147483647.0, &n, fault, to)) return false;
      *out = Variant::I4(n);
      return true;
    case VarType::R4:
      if (!AsNumber(v, &d, fault, to)) return false;
      if (std::isnan(d)) return Fail(fault, Error::TypeMismatch, "not a number for real");
      // Only the range is checked, not precision: the integer 16777217 becomes 16777216 without a
      // fault.
      if (std::fabs(d) > std::numeric_limits<float>::max())
        return Fail(fault, Error::Overflow, "value out of range for real");
      *out = Variant::R4(float(d));
      return true;
    // Anything but zero is true, 0.4 included; text must be a number, "true" or "false".
    case VarType::Bool:
      if (!AsNumber(v, &d, fault, to)) return false;
      *out = Variant::Bool(d != 0);
      return true;
    case VarType::String:
      // A String source was already copied above, so only an object reaches the default.
      switch (v.type) {
        case VarType::Empty:
          *out = Variant::Str("");
          return true;
        case VarType::I2:
        case VarType::I4:
          *out = Variant::Str(std::to_string(v.i));
          return true;
        case VarType::R4:
          *out = Variant::Str(RealText(v.r));
          return true;
        case VarType::Bool:
          *out = Variant::Str(v.i ? "True" : "False");
          return true;
        default:
          return Fail(fault, Error::TypeMismatch, "object given where string is wanted");
      }
    case VarType::Object:
      // Empty is the one other kind that converts to an object, and it becomes the null object.
      if (v.type == VarType::Empty) {
        *out = Variant::Obj(Ref());
        return true;
      }
      return Fail(fault, Error::TypeMismatch, std::string(VarTypeName(v.type)) + " given where object is wanted");
    case VarType::Variant:
      break;
  }
  return Fail(fault, Error::TypeMismatch, "no conversion");
}

}   // namespace ole
