// Module-wide values and the host-string helpers: how string arguments are read
// and string results are made, depending on the host's interface version.
#include <cstring>
#include <string>

#include "control/base/ctl.h"

Module g_module;

namespace {

const uint8_t kNoBytes[1] = {0};

bool OldHost() { return HostVersion() == VB100_VERSION; }

}   // namespace

Bytes TextArgument(LPARAM lp) {
  const char* text = reinterpret_cast<const char*>(lp);
  if (!text) return {kNoBytes, 0};
  return {reinterpret_cast<const uint8_t*>(text), uint16_t(strnlen(text, 0xFFFF))};
}

Bytes CountedArgument(LPARAM lp) {
  if (OldHost()) return TextArgument(lp);
  HLSTR s = HLSTR(uintptr_t(lp));
  const char* text = s ? HostCountedText(s) : nullptr;
  if (!text) return {kNoBytes, 0};
  return {reinterpret_cast<const uint8_t*>(text), HostCountedLength(s)};
}

TextSpan DisplayArgument(LPARAM lp) {
  if (!OldHost()) {
    Bytes b = CountedArgument(lp);
    return {b.data, b.length};
  }
  const char* text = reinterpret_cast<const char*>(lp);
  if (!text) return {kNoBytes, 0};
  return {reinterpret_cast<const uint8_t*>(text), strlen(text)};
}

uint32_t MakeResultText(HCTL control, const uint8_t* bytes, size_t length) {
  if (!bytes) bytes = kNoBytes, length = 0;
  if (OldHost()) {
    // An old host takes zero-terminated text: a NUL byte ends the string there.
    std::string text(reinterpret_cast<const char*>(bytes), length);
    return HostMakeString(OwnerSegment(control), text.c_str());
  }
  if (length > 0xFFFF) return 0;
  return HostMakeCountedString(reinterpret_cast<const char*>(bytes), uint16_t(length));
}

uint32_t MakeResultString(HCTL control, const uint8_t* bytes, uint16_t length) {
  return MakeResultText(control, bytes, length);
}

HSZ MakeHostText(HCTL control, const char* text) { return HostMakeString(OwnerSegment(control), text ? text : ""); }
