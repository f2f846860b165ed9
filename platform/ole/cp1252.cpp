#include "platform/ole/cp1252.h"

#include <cstdint>
#include <cstdio>

#include "platform/win/cp1252.h"

namespace ole {

namespace {

constexpr uint32_t kNulStandIn = 0x2400;

uint32_t CodePointOf(uint8_t b) { return b == 0 ? kNulStandIn : win::Cp1252ToUnicode(b); }

// Three bytes are the longest form written, which covers code points below U+10000. Byte 0x80 is
// U+20AC and becomes E2 82 AC.
void Append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

int ByteOf(uint32_t cp) {
  if (cp == kNulStandIn) return 0;
  if (cp == 0) return -1;   // a NUL has its stand-in; a raw one means broken input
  return win::UnicodeToCp1252(cp);
}

}   // namespace

std::string BytesToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    uint8_t b = uint8_t(c);
    // Plain ASCII is the same in both encodings and skips the mapping; NUL must not take this
    // path.
    if (b != 0 && b < 0x80)
      out += c;
    else
      Append(out, CodePointOf(b));
  }
  return out;
}

// On failure, bytes holds what was decoded before the bad character.
bool Utf8ToBytes(std::string_view s, std::string* bytes, std::string* bad) {
  bytes->clear();
  bytes->reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = uint8_t(s[i]);
    uint32_t cp;
    int extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      if (bad) *bad = "invalid UTF-8";
      return false;
    }
    // The last continuation byte sits at i + extra and must lie inside the text. A lead byte E2
    // with only one byte after it fails here, before the loop could read past the end.
    if (i + size_t(extra) >= s.size() && extra) {
      if (bad) *bad = "invalid UTF-8";
      return false;
    }
    for (int k = 1; k <= extra; k++) {
      uint8_t c = uint8_t(s[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) {
        if (bad) *bad = "invalid UTF-8";
        return false;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    i += size_t(extra) + 1;
    // The whole sequence is decoded before the lookup, so a refused character can be named by its
    // code point.
    int byte = ByteOf(cp);
    if (byte < 0) {
      if (bad) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
        *bad = buf;
      }
      return false;
    }
    *bytes += char(byte);
  }
  return true;
}

}   // namespace ole
