/*
 * Values cross here between bus messages and Variants. Reading peeks at the next type, unwraps
 * variants by recursion, takes the raw value into a union and then picks the Variant kind that can
 * hold it. Text passes through the byte conversion and object paths through the bridge's lookup.
 * Writing goes the other way under a kind the caller names, and hands objects to the receiving
 * client. Reading reports trouble as a Fault, writing as a negative errno.
 */
#include "platform/ole/busvalue.h"

#include <cmath>
#include <limits>

#include "platform/ole/cp1252.h"

namespace ole::bus {

char SignatureOf(VarType t) {
  switch (t) {
    case VarType::Empty:
      return 0;
    case VarType::I2:
      return 'n';
    case VarType::I4:
      return 'i';
    case VarType::R4:
      // The bus has no single-precision type, so an R4 travels as a double.
      return 'd';
    case VarType::String:
      return 's';
    case VarType::Bool:
      return 'b';
    case VarType::Object:
      return 'o';
    case VarType::Variant:
      return 'v';
  }
  return 0;
}

namespace {

bool Mismatch(Fault* f, std::string message) {
  *f = Fault{Error::TypeMismatch, std::move(message)};
  return false;
}

// A double holds each integer up to 2^53 exactly, so 64-bit input may round far out but not near
// the 32-bit limits. 2147483647 passes, 2147483648 is an Overflow.
bool WholeNumber(double d, Variant* out, Fault* f) {
  if (d < -2147483648.0 || d > 2147483647.0) {
    *f = Fault{Error::Overflow, "number out of range for integer"};
    return false;
  }
  *out = Variant::I4(int32_t(d));
  return true;
}

}   // namespace

bool ReadValue(sd_bus_message* m, Variant* out, Fault* f) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) <= 0) return Mismatch(f, "value missing");
  // sd-bus writes through the pointer in the width its type code implies, and a boolean takes a
  // whole int. A string is only pointed to: its bytes belong to the message, so they are copied
  // before use.
  union {
    uint8_t y;
    int b;
    int16_t n;
    uint16_t q;
    int32_t i;
    uint32_t u;
    int64_t x;
    uint64_t t;
    double d;
    const char* s;
  } v{};
  switch (type) {
    case 'v': {
      if (sd_bus_message_enter_container(m, 'v', contents) < 0) return Mismatch(f, "bad variant");
      bool ok = ReadValue(m, out, f);
      // After a fault the read position stays inside the variant, so the caller must stop reading
      // this message, as ReadValues does.
      if (ok) sd_bus_message_exit_container(m);
      return ok;
    }
    case 'y':
    case 'b':
    case 'n':
    case 'q':
    case 'i':
    case 'u':
    case 'x':
    case 't':
    case 'd':
    case 's':
    case 'o':
    case 'g':
      if (sd_bus_message_read_basic(m, type, &v) < 0) return Mismatch(f, "unreadable value");
      break;
    default:
      return Mismatch(f, std::string("values of bus type '") + type + "' are not accepted");
  }
  switch (type) {
    case 'y':
      *out = Variant::I2(v.y);
      return true;
    case 'b':
      *out = Variant::Bool(v.b != 0);
      return true;
    case 'n':
      *out = Variant::I2(v.n);
      return true;
    // An unsigned 16-bit value such as 65535 does not fit I2, so it widens to I4.
    case 'q':
      *out = Variant::I4(v.q);
      return true;
    case 'i':
      *out = Variant::I4(v.i);
      return true;
    case 'u':
      return WholeNumber(double(v.u), out, f);
    case 'x':
      return WholeNumber(double(v.x), out, f);
    case 't':
      return WholeNumber(double(v.t), out, f);
    case 'd':
      if (std::isnan(v.d)) return Mismatch(f, "not a number");
      // Infinity is caught here too, being larger than the largest float. NaN compares false with
      // everything and needs its own test before this one.
      if (std::fabs(v.d) > std::numeric_limits<float>::max()) {
        *f = Fault{Error::Overflow, "number out of range for real"};
        return false;
      }
      *out = Variant::R4(float(v.d));
      return true;
    case 'o': {
      std::string path = v.s;
      if (path == "/") {
        *out = Variant::Obj(Ref());
        return true;
      }
      Object* o = ObjectAtPath(path);
      if (!o) return Mismatch(f, "no object at " + path);
      *out = Variant::Obj(Ref(o));
      return true;
    }
    default: {   // s, g
      std::string bytes, bad;
      if (!Utf8ToBytes(v.s, &bytes, &bad))
        return Mismatch(f, "text holds " + bad + ", which no byte of the terminal stands for");
      *out = Variant::Str(std::move(bytes));
      return true;
    }
  }
}

// On a fault, out keeps the values read before the bad one, so callers must go by the result.
bool ReadValues(sd_bus_message* m, Args* out, Fault* f) {
  out->clear();
  while (sd_bus_message_at_end(m, 0) == 0) {
    Variant v;
    if (!ReadValue(m, &v, f)) return false;
    out->push_back(std::move(v));
  }
  return true;
}

int AppendValue(sd_bus_message* m, const Variant& in, VarType t, const std::string& client) {
  const Variant& v = in.Resolved();
  if (t == VarType::Variant) {
    // Empty has no signature of its own and a bus variant must hold something, so an empty array
    // of variants is sent for it.
    if (v.type == VarType::Empty) {
      int r = sd_bus_message_open_container(m, 'v', "av");
      if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
      if (r >= 0) r = sd_bus_message_close_container(m);
      if (r >= 0) r = sd_bus_message_close_container(m);
      return r;
    }
    char sig[2] = {SignatureOf(v.type), 0};
    int r = sd_bus_message_open_container(m, 'v', sig);
    // The inner call writes the bare value: an I4 of 7 goes out as a variant holding 'i' 7.
    if (r >= 0) r = AppendValue(m, v, v.type, client);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
  }
  // The declared kind picks the field that is read, and nothing is converted or range-checked. The
  // value must already be of kind t: an I4 of 70000 appended as I2 would go out as 4464.
  switch (t) {
    case VarType::Empty:
      return 0;
    case VarType::I2: {
      int16_t n = int16_t(v.i);
      return sd_bus_message_append_basic(m, 'n', &n);
    }
    case VarType::I4: {
      int32_t i = v.i;
      return sd_bus_message_append_basic(m, 'i', &i);
    }
    case VarType::R4: {
      double d = v.r;
      return sd_bus_message_append_basic(m, 'd', &d);
    }
    case VarType::Bool: {
      int b = v.i != 0;
      return sd_bus_message_append_basic(m, 'b', &b);
    }
    case VarType::String: {
      std::string s = BytesToUtf8(v.s);
      return sd_bus_message_append_basic(m, 's', s.c_str());
    }
    case VarType::Object: {
      std::string path = v.obj ? HandTo(client, v.obj.get()) : "/";
      return sd_bus_message_append_basic(m, 'o', path.c_str());
    }
    case VarType::Variant:
      break;
  }
  return -22;
}

}   // namespace ole::bus
