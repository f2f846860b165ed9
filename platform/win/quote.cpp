// The quoted form of bytes that the headless log and tstcon print.
#include "platform/win/winhooks.h"

namespace win {

std::string QuoteBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto plain = [](unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; };
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (size_t i = 0; i < bytes.size();) {
    // Text is mostly plain: append each plain run at once.
    size_t end = i;
    while (end < bytes.size() && plain((unsigned char)bytes[end])) ++end;
    out.append(bytes, i, end - i);
    if (end == bytes.size()) break;
    const unsigned char c = (unsigned char)bytes[end];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    i = end + 1;
  }
  out += '"';
  return out;
}

}   // namespace win
