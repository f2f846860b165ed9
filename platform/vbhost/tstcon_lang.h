// tstcon's command language: words, quoted strings with their escapes, numbers
// and key names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tstcon {

// Printable ASCII other than '"' and '\' stands as itself; every other byte is
// an escape (\\ \" \r \n \t, else \xHH with lowercase hex).
std::string Quote(const std::string& bytes);

struct Token {
  std::string text;   // the word, or the string's bytes
  bool quoted = false;
};
// Splits a command line into words and quoted strings. False with a reason on
// an unterminated string or a bad escape.
bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* error);

// Decimal (optionally signed) or 0x hex, within 32 bits.
std::optional<int32_t> ParseInteger(const std::string& word);
// A real: digits with a decimal point or an exponent.
std::optional<double> ParseReal(const std::string& word);
// A virtual-key code: a number or one of the key names.
std::optional<uint16_t> ParseKey(const std::string& word);

}   // namespace tstcon
