/*
 * Turns a line of command text into words and quoted strings, and a single word into an integer, a
 * real or a virtual-key code. Tokenize scans the line once from left to right and hands each
 * quoted part to ReadQuoted, which moves the shared index past it. The number and key parsers give
 * an empty optional unless the whole word fits, so a caller can try one after another.
 */
#include "platform/vbhost/tstcon_lang.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win/win.h"
#include "platform/win/winhooks.h"

namespace tstcon {

// The window layer's headless log prints strings the same way.
std::string Quote(const std::string& bytes) { return win::QuoteBytes(bytes); }

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string starting at line[i] == '"'; i ends after the closing quote.
bool ReadQuoted(const std::string& line, size_t& i, std::string* out, std::string* error) {
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c != '\\') {
      *out += c;
      continue;
    }
    // A backslash as the last character leaves the loop and is reported as an unterminated string.
    if (++i >= line.size()) break;
    switch (line[i]) {
      case '\\':
        *out += '\\';
        break;
      case '"':
        *out += '"';
        break;
      case 'r':
        *out += '\r';
        break;
      case 'n':
        *out += '\n';
        break;
      case 't':
        *out += '\t';
        break;
      case 'x': {
        // Each digit is looked up only if the line reaches that far; a cut-off escape yields -1
        // instead. \x41 gives 4 * 16 + 1 = 65, the letter A.
        int hi = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
        int lo = i + 2 < line.size() ? HexDigit(line[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "bad \\x escape";
          return false;
        }
        *out += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + line[i];
        return false;
    }
  }
  *error = "unterminated string";
  return false;
}

}   // namespace

bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* error) {
  out->clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    Token t;
    if (c == '"') {
      t.quoted = true;
      // The index stops right after the closing quote, so "ab"cd becomes two tokens, the second
      // one unquoted.
      if (!ReadQuoted(line, i, &t.text, error)) return false;
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      t.text = line.substr(i, end - i);
      i = end;
    }
    out->push_back(std::move(t));
  }
  return true;
}

std::optional<int32_t> ParseInteger(const std::string& word) {
  if (word.empty()) return std::nullopt;
  const char* s = word.c_str();
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  // strtoull would itself take a sign or a leading space, so --5 is refused here, as is a bare 0x.
  if (!*s || *s == '-' || *s == '+' || *s == ' ') return std::nullopt;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  unsigned long long v = strtoull(s, &end, base);
  if (*end || errno) return std::nullopt;
  // Hex spells any 32-bit pattern; decimal stays within the signed range.
  if (base == 16) {
    if (v > 0xFFFFFFFFull) return std::nullopt;
    int32_t n = int32_t(uint32_t(v));
    return negative ? -n : n;
  }
  if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return std::nullopt;
  // Negating in 64 bits lets -2147483648 through, whose magnitude does not fit in int32_t.
  return negative ? int32_t(-int64_t(v)) : int32_t(v);
}

std::optional<double> ParseReal(const std::string& word) {
  // A plain 12 is refused here and left to ParseInteger; the x test keeps out the hex forms strtod
  // accepts.
  if (word.find_first_of(".eE") == std::string::npos || word.find_first_of("xX") != std::string::npos)
    return std::nullopt;
  char* end = nullptr;
  double d = strtod(word.c_str(), &end);
  if (end == word.c_str() || *end) return std::nullopt;
  return d;
}

namespace {

struct KeyName {
  const char* name;
  uint16_t vk;
};
constexpr KeyName kKeyNames[] = {
    {"up", VK_UP},         {"down", VK_DOWN},    {"left", VK_LEFT}, {"right", VK_RIGHT},    {"delete", VK_DELETE},
    {"insert", VK_INSERT}, {"home", VK_HOME},    {"end", VK_END},   {"pgup", VK_PRIOR},     {"pgdn", VK_NEXT},
    {"escape", VK_ESCAPE}, {"enter", VK_RETURN}, {"tab", VK_TAB},   {"backspace", VK_BACK}, {"f1", VK_F1},
    {"f2", VK_F2},         {"f3", VK_F3},        {"f4", VK_F4},     {"f5", VK_F5},          {"f6", VK_F6},
    {"f7", VK_F7},         {"f8", VK_F8},        {"f9", VK_F9},     {"f10", VK_F10},        {"f11", VK_F11},
    {"f12", VK_F12},
};

}   // namespace

std::optional<uint16_t> ParseKey(const std::string& word) {
  for (const KeyName& k : kKeyNames)
    if (strcasecmp(k.name, word.c_str()) == 0) return k.vk;
  // A number is the code itself: 9 means VK_TAB, not the digit key.
  std::optional<int32_t> n = ParseInteger(word);
  if (n && *n >= 0 && *n <= 0xFFFF) return uint16_t(*n);
  return std::nullopt;
}

}   // namespace tstcon
