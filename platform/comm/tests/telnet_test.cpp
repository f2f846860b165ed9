// The telnet layer against what servers send: ser2net's own opening, and a
// table of hostile servers. What must hold for each: no byte on the line that
// the server did not send as data, answers bounded, memory bounded.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/comm/telnet.h"

namespace tn = comm::impl::telnet;

namespace {

// Feeds byte streams to the telnet link and checks the three things that come out: data for the
// port, replies for the server, and notifications, which this listener records. Feed runs the
// decoder and gathers data and replies, while Bytes builds the raw sequences. Most streams go in
// cut into pieces, because a command may be split anywhere between two calls and the link has to
// carry its state across. Where Start is called it comes first, since the offers it makes decide
// which server commands still need an answer.
struct Heard : tn::Listener {
  int agreed = 0;
  // Kept in order of arrival with repeats, so a test can check the sequence as well as the values.
  std::vector<int> modem, line;
  std::vector<bool> suspended;
  void ComPortAgreed() override { ++agreed; }
  void ModemState(uint8_t s) override { modem.push_back(s); }
  void LineState(uint8_t s) override { line.push_back(s); }
  void FlowSuspended(bool s) override { suspended.push_back(s); }
};

struct Decoded {
  std::string data, replies;
};

// A piece of 0 means everything in one call; otherwise the last piece may be shorter. With no
// bytes the loop does not run, so the zero step does no harm.
Decoded Feed(tn::Link& link, const std::string& bytes, size_t piece = 0) {
  Decoded r;
  std::string buf = bytes;
  if (piece == 0) piece = buf.size();
  for (size_t at = 0; at < buf.size(); at += piece) {
    const size_t n = std::min(piece, buf.size() - at);
    // Decode works in place: it moves the data bytes to the front of the piece and returns how
    // many there are. That is why Feed works on a copy of the input.
    const size_t kept = link.Decode(reinterpret_cast<uint8_t*>(buf.data() + at), n, &r.replies);
    r.data.append(buf.data() + at, kept);
  }
  return r;
}

// Appends byte by byte, so zeros are kept where a string made from a C literal would end at the
// first one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(char(c));
  return s;
}

// What ser2net 4 sends a client that opened with our offers (recorded).
const std::string kSer2netOpening =
    Bytes({0xff, 0xfb, 0x03, 0xff, 0xfd, 0x03, 0xff, 0xfb, 0x01, 0xff, 0xfe, 0x01, 0xff, 0xfd,
           0x00, 0xff, 0xfb, 0x00, 0xff, 0xfd, 0x2c, 0xff, 0xfa, 0x2c, 0x6b, 0x00, 0xff, 0xf0});

TEST(TelnetTest, Ser2netsOpeningAgreesAndIsAnsweredOnce) {
  // Whole, byte by byte and in fives: the small pieces cut through commands and through the
  // subnegotiation.
  for (size_t piece : {size_t(0), size_t(1), size_t(5)}) {
    SCOPED_TRACE(piece);
    Heard heard;
    tn::Link link(&heard);
    std::string offers;
    link.Start(true, &offers);
    // WILL and DO for binary (0), WILL and DO for suppress-go-ahead (3), and WILL for the com port
    // option (44).
    EXPECT_EQ(offers, Bytes({0xff, 0xfb, 0, 0xff, 0xfd, 0, 0xff, 0xfb, 3, 0xff, 0xfd, 3, 0xff, 0xfb, 44}));
    Decoded r = Feed(link, kSer2netOpening + "data", piece);
    EXPECT_EQ(r.data, "data");
    EXPECT_EQ(r.replies, Bytes({0xff, 0xfe, 0x01}));   // its echo refused; the rest answered our offers
    EXPECT_TRUE(link.comPortAgreed());
    EXPECT_EQ(heard.agreed, 1);
    // The opening ends with notification 0x6b, which is 107, the modem state, carrying the value
    // 0.
    EXPECT_EQ(heard.modem, std::vector<int>{0});
  }
}

TEST(TelnetTest, EncodingDoublesIacAndKeepsCrUntilBinaryIsRefused) {
  tn::Link link(nullptr);
  std::string offers, out;
  link.Start(true, &offers);
  const std::string data = Bytes({'a', 0xff, '\r', 0, 0xff});
  link.Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &out);
  // Five bytes become seven: each 0xff is doubled, and the CR passes as it is while binary has not
  // been refused.
  EXPECT_EQ(out, Bytes({'a', 0xff, 0xff, '\r', 0, 0xff, 0xff}));

  std::string replies;
  Feed(link, Bytes({0xff, 0xfe, 0x00, 0xff, 0xfc, 0x00}));   // DONT and WONT BINARY
  out.clear();
  link.Encode(reinterpret_cast<const uint8_t*>("\rx"), 2, &out);
  // Without binary a bare CR is sent as CR NUL. The decoder undoes that below, dropping the NUL
  // after a CR but leaving CR LF alone.
  EXPECT_EQ(out, Bytes({'\r', 0, 'x'}));
  EXPECT_EQ(Feed(link, Bytes({'\r', 0, 'y', '\r', '\n'})).data, "\ry\r\n");

  out.clear();
  const uint8_t rate[] = {0, 0, 0xff, 0x10};
  tn::Link::Command(tn::kSetBaudRate, rate, sizeof rate, &out);
  // The 0xff inside the rate is doubled, but those of the opening IAC SB and the closing IAC SE
  // are not.
  EXPECT_EQ(out, Bytes({0xff, 0xfa, 44, 1, 0, 0, 0xff, 0xff, 0x10, 0xff, 0xf0}));
}

TEST(TelnetTest, NotificationsReachTheListener) {
  Heard heard;
  tn::Link link(&heard);
  std::string offers;
  link.Start(true, &offers);
  // Data bytes stand between the commands to show that both are told apart. The last notification
  // carries a doubled 0xff, which must arrive as the single value 0xff and not end the
  // subnegotiation.
  Decoded r =
      Feed(link, Bytes({0xff, 0xfd, 44, 'a', 0xff, 0xfa, 44,   107, 0xb1, 0xff, 0xf0,   // DCD, DSR, CTS; CTS changed
                        0xff, 0xfa, 44, 106, 0x18, 0xff, 0xf0,                          // break, framing
                        0xff, 0xfa, 44, 108, 0xff, 0xf0, 'b',                           // suspend
                        0xff, 0xfa, 44, 109, 0xff, 0xf0,                                // resume
                        0xff, 0xfa, 44, 107, 0xff, 0xff, 0xff, 0xf0}));                 // an IAC as the state
  EXPECT_EQ(r.data, "ab");
  EXPECT_EQ(heard.modem, (std::vector<int>{0xb1, 0xff}));
  EXPECT_EQ(heard.line, std::vector<int>{0x18});
  EXPECT_EQ(heard.suspended, (std::vector<bool>{true, false}));
}

// Hostile servers: what each sends, the data that must come out of it, and
// the most the answers may hold.
TEST(TelnetTest, HostileServersGetNothingOrAClearRefusal) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string everyOption;
  for (int x = 0; x < 256; ++x) everyOption += Bytes({0xff, 0xfd, x, 0xff, 0xfb, x});
  struct Case {
    const char* name;
    std::string input;
    std::string data;
    size_t maxReplies;
    size_t modemNotices;
  };
  // The limits count bytes, and a refusal takes 3. A thousand requests for one option therefore
  // allow 3 bytes, and all 256 options in both directions allow 256 * 2 * 3 = 1536, however many
  // rounds are sent. Binary can be switched back and forth without end, so there the link's own
  // cap applies, with room for one more command. The malformed notifications must reach the
  // listener as nothing, hence the zero notices.
  const Case cases[] = {
      {"an option asked a thousand times is refused once", repeat(Bytes({0xff, 0xfd, 24}), 1000) + "ok", "ok", 3, 0},
      {"every option, ten times over", repeat(everyOption, 10) + "ok", "ok", 256 * 2 * 3, 0},
      {"binary switched on and off forever", repeat(Bytes({0xff, 0xfd, 0, 0xff, 0xfe, 0}), 100000) + "ok", "ok",
       tn::kMaxReplies + 3, 0},
      {"a subnegotiation that never ends",
       Bytes({0xff, 0xfa, 44, 107}) + std::string(1 << 20, 'A') + Bytes({0xff, 0xf0}) + "ok", "ok", 0, 0},
      {"a command inside a subnegotiation ends it", Bytes({0xff, 0xfa, 44, 107, 0x80, 0xff, 0xf1}) + "ok", "ok", 0, 0},
      {"a huge baud rate announced",
       Bytes({0xff, 0xfa, 44, 101, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf0}) + "ok", "ok", 0, 0},
      {"an empty and a foreign subnegotiation", Bytes({0xff, 0xfa, 0xff, 0xf0, 0xff, 0xfa, 24, 1, 0xff, 0xf0}) + "ok",
       "ok", 0, 0},
      {"a notification without its value", Bytes({0xff, 0xfa, 44, 107, 0xff, 0xf0}) + "ok", "ok", 0, 0},
      {"stray SE, GA, DM and IAC at the very end", Bytes({0xff, 0xf0, 'o', 0xff, 0xf9, 0xff, 0xf2, 'k', 0xff}), "ok", 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heard heard;
    tn::Link link(&heard);
    // Pieces of 4096 are no multiple of the 3-byte commands, so the long inputs are also cut
    // inside a command.
    Decoded r = Feed(link, c.input, 4096);
    EXPECT_EQ(r.data, c.data);
    EXPECT_LE(r.replies.size(), c.maxReplies);
    EXPECT_EQ(heard.modem.size(), c.modemNotices);
  }
}

// Noise: the data out is never longer than what came, and is the same however
// the bytes were split.
TEST(TelnetTest, NoiseIsDecodedTheSameInAnyPieces) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 200000; ++i) {
    const int r = int(random() % 16);
    // A quarter of the draws are IAC and an eighth fall in 0xf0 to 0xff, where the command codes
    // lie. Evenly random bytes would seldom form a command.
    noise.push_back(char(r < 4 ? 0xff : r < 6 ? 0xf0 + int(random() % 16) : int(random() % 256)));
  }
  Heard a, b;
  tn::Link whole(&a), pieces(&b);
  // The two links must agree on replies as well as data, so neither may depend on where a call
  // ends.
  Decoded x = Feed(whole, noise), y = Feed(pieces, noise, 7);
  EXPECT_EQ(x.data, y.data);
  EXPECT_EQ(x.replies, y.replies);
  EXPECT_LT(x.data.size(), noise.size());
  EXPECT_LE(x.replies.size(), tn::kMaxReplies + 3);
}

}   // namespace
