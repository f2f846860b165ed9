// The telnet layer of an rfc2217: line against whatever a server may send: the
// input split into pieces at the places its first bytes choose. The data kept is
// never more than came, the answers stay within their bound, and the result does
// not depend on how the bytes were split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/comm/telnet.h"

namespace tn = comm::impl::telnet;

namespace {

struct Quiet : tn::Listener {};

std::string Decode(const uint8_t* data, size_t size, size_t piece, std::string* replies) {
  Quiet quiet;
  tn::Link link(&quiet);
  link.Start(true, replies);
  std::string buf(reinterpret_cast<const char*>(data), size), kept;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    const size_t k = link.Decode(reinterpret_cast<uint8_t*>(buf.data() + at), n, replies);
    if (k > n) abort();
    kept.append(buf.data() + at, k);
  }
  if (replies->size() > tn::kMaxReplies + 3) abort();
  return kept;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = size_t(data[0] % 17) + 1;
  std::string wholeReplies, pieceReplies;
  const std::string whole = Decode(data + 1, size - 1, size, &wholeReplies);
  const std::string pieces = Decode(data + 1, size - 1, piece, &pieceReplies);
  if (whole != pieces || wholeReplies != pieceReplies) abort();
  if (whole.size() > size - 1) abort();
  return 0;
}
