/*
 * Builds a PNG in one string: signature, header, a single data chunk and the end chunk. Each
 * chunk's data is finished first, because Chunk writes the length ahead of it. The caller must
 * supply at least width x height pixels, as the count is not checked.
 */
#include "app/shell/png.h"

#include <array>

namespace karvex {
namespace {

// Worked out at compile time, one entry per byte value: 128 shifts down to 1 in seven steps, and
// the eighth makes it 0xEDB88320.
constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr auto kCrc = CrcTable();

uint32_t Crc(const std::string& bytes, size_t from) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) c = kCrc[(c ^ uint8_t(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, uint32_t(data.size()));
  // The CRC covers type and data but not the length, so it starts here.
  size_t start = out.size();
  out += type;
  out += data;
  Put32(out, Crc(out, start));
}

}   // namespace

std::string EncodePng(int width, int height, const std::vector<uint32_t>& pixels) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32(header, uint32_t(width));
  Put32(header, uint32_t(height));
  // The explicit 5 keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x06\x00\x00\x00", 5);   // 8 bits, RGBA, deflate, no filter choice, no interlace
  Chunk(out, "IHDR", header);

  // The rows, each behind filter byte 0, in a zlib stream of stored blocks.
  std::string raw;
  raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
      raw += char((p >> 16) & 0xFF);
      raw += char((p >> 8) & 0xFF);
      raw += char(p & 0xFF);
      raw += char((p >> 24) & 0xFF);
    }
  }
  std::string z = "\x78\x01";
  constexpr size_t kBlock = 65535;
  // A stored block's length has 16 bits: 70000 bytes become blocks of 65535 and 4465. With no
  // rows, at == 0 still gives one empty last block.
  for (size_t at = 0; at < raw.size() || at == 0; at += kBlock) {
    size_t n = std::min(kBlock, raw.size() - at);
    z += char(at + n >= raw.size() ? 1 : 0);   // the last block says so
    z += char(n & 0xFF);
    z += char(n >> 8);
    z += char(~n & 0xFF);
    z += char((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    if (raw.empty()) break;
  }
  // Adler-32 of the uncompressed rows, which ends the zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", "");
  return out;
}

}   // namespace karvex
