// Host strings: NUL-terminated (HSZ) and counted (HLSTR) strings share one
// handle table, so a handle says by itself which kind it is. Handles are never
// reused, which makes freeing a stale or unknown handle harmless.
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/vbhost/hostimpl.h"

namespace vbhost {
namespace {

struct HostString {
  StringKind kind;
  uint16_t owner;      // owner segment; 0 for counted strings
  std::string bytes;   // always followed by a NUL, so text pointers are safe
};

struct StringTable {
  std::unordered_map<uint32_t, HostString> strings;
  uint32_t next = 1;
};

StringTable& Strings() {
  static StringTable table;
  return table;
}

uint32_t Add(StringKind kind, uint16_t owner, std::string bytes) {
  StringTable& t = Strings();
  if (t.next == 0) return 0;   // all 2^32 - 1 handles spent
  uint32_t h = t.next++;
  t.strings.emplace(h, HostString{kind, owner, std::move(bytes)});
  return h;
}

HostString* Lookup(uint32_t h) {
  auto it = Strings().strings.find(h);
  return it == Strings().strings.end() ? nullptr : &it->second;
}

}   // namespace

bool PeekString(uint32_t handle, std::string* out) {
  HostString* s = Lookup(handle);
  if (!s) return false;
  if (s->kind == StringKind::Text)
    out->assign(s->bytes.c_str());   // a NUL-terminated string ends at its first NUL
  else
    *out = s->bytes;
  return true;
}

// The bytes move out with the handle instead of being copied: results can be long.
bool TakeString(uint32_t handle, std::string* out) {
  HostString* s = Lookup(handle);
  if (!s) return false;
  if (s->kind == StringKind::Text) s->bytes.resize(strlen(s->bytes.c_str()));
  *out = std::move(s->bytes);
  FreeAnyString(handle);
  return true;
}

bool IsStringHandle(uint32_t handle) { return Lookup(handle) != nullptr; }

void FreeAnyString(uint32_t handle) { Strings().strings.erase(handle); }

void FreeStringsOwnedBy(uint16_t ownerSegment) {
  auto& m = Strings().strings;
  for (auto it = m.begin(); it != m.end();) {
    if (it->second.kind == StringKind::Text && it->second.owner == ownerSegment)
      it = m.erase(it);
    else
      ++it;
  }
}

}   // namespace vbhost

using vbhost::StringKind;

extern "C" {

HSZ HostMakeString(uint16_t ownerSegment, const char* text) {
  try {
    return vbhost::Add(StringKind::Text, ownerSegment, text ? std::string(text) : std::string());
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void HostFreeString(HSZ s) { vbhost::FreeAnyString(s); }

char* HostStringText(HSZ s) {
  vbhost::HostString* hs = vbhost::Lookup(s);
  return hs ? hs->bytes.data() : nullptr;
}

HLSTR HostMakeCountedString(const char* bytes, uint16_t length) {
  try {
    return vbhost::Add(StringKind::Counted, 0, bytes ? std::string(bytes, length) : std::string(length, '\0'));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void HostFreeCountedString(HLSTR s) { vbhost::FreeAnyString(s); }

char* HostCountedText(HLSTR s) { return HostStringText(s); }

uint16_t HostCountedLength(HLSTR s) {
  vbhost::HostString* hs = vbhost::Lookup(s);
  if (!hs) return 0;
  size_t n = hs->kind == StringKind::Text ? strlen(hs->bytes.c_str()) : hs->bytes.size();
  return uint16_t(n > 0xFFFF ? 0xFFFF : n);
}

}   // extern "C"
