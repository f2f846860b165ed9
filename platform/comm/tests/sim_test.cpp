// The driver on a simulated line: the test is the far end.
#include <string>

#include <gtest/gtest.h>

#include "platform/comm/tests/loop.h"

using commtest::Dir;

namespace {

// Checks the port driver's queues, error flags, event word, notifications and line control, with
// no hardware involved. The fixture creates a line named "far" and maps port 3 to it, but leaves
// the opening to the test, which can then choose queue sizes or set modem lines first. From there
// a test acts on one side, through the Sim calls or the port calls, and looks at the other. Status
// reads are part of the sequence: GetCommError and GetCommEventMask clear what they report, so
// moving one changes what later checks see.
class SimPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line_ = comm::CreateSimLine("far");
    ASSERT_NE(line_, nullptr);
    Dir().MapPort(3, "sim:far");
  }
  void TearDown() override {
    // The port goes before its line, because a line destroyed under an open port counts as a
    // vanished device.
    if (id_ >= 0) CloseComm(id_);
    comm::DestroySimLine(line_);
  }
  // Ids count from zero, so COM3 is id 2. The default queues of 8 bytes are small enough for a
  // short string to overflow.
  void Open(uint16_t in = 8, uint16_t out = 8) {
    id_ = OpenComm("COM3", in, out);
    ASSERT_EQ(id_, 2);
  }
  // A negative result becomes an empty string, so a failed read and an empty queue look alike
  // here. max must stay within the 256 bytes of buf.
  std::string Read(int max = 64) {
    char buf[256];
    int n = ReadComm(id_, buf, max);
    return std::string(buf, size_t(n > 0 ? n : 0));
  }
  std::string Sent() {
    char buf[256];
    int n = comm::SimTakeSent(line_, buf, sizeof buf);
    return std::string(buf, size_t(n));
  }
  void Receive(const std::string& s) { comm::SimReceive(line_, s.data(), int(s.size())); }
  // The modem status byte lies at a fixed offset from the event word, so it is reached through the
  // pointer that SetCommEventMask returned.
  uint8_t Msr(uint16_t* word) { return reinterpret_cast<uint8_t*>(word)[COMM_MSR_OFFSET]; }

  comm::SimLine* line_ = nullptr;
  // Stays -1 while no port is open. A test that closes the port itself must put -1 back, or
  // TearDown closes it a second time.
  int id_ = -1;
};

TEST_F(SimPortTest, OverflowLosesTheExcessAndSaysSo) {
  Open(8, 8);
  uint16_t* word = SetCommEventMask(id_, EV_ERR | EV_RXCHAR);
  // Ten bytes meet a queue of 8: "01234567" stays and the late "89" is dropped.
  Receive("0123456789");
  COMSTAT st;
  EXPECT_EQ(GetCommError(id_, &st), CE_RXOVER);
  EXPECT_EQ(st.cbInQue, 8);
  EXPECT_EQ(*word, EV_ERR | EV_RXCHAR);
  EXPECT_EQ(Read(), "01234567");
  EXPECT_EQ(GetCommError(id_, nullptr), 0);   // cleared by the call
}

TEST_F(SimPortTest, FullTransmitQueueRefusesTheWholeWrite) {
  Open(8, 8);
  EXPECT_EQ(WriteComm(id_, "hi", 2), 2);
  EXPECT_EQ(Sent(), "hi");
  // Blocking holds written bytes in the transmit queue; without it they would reach the line and
  // the queue would not fill.
  comm::SimSetTransmitBlocked(line_, true);
  EXPECT_EQ(WriteComm(id_, "abcde", 5), 5);
  EXPECT_LT(WriteComm(id_, "fghi", 4), 0);   // 3 bytes of room
  COMSTAT st;
  EXPECT_EQ(GetCommError(id_, &st), CE_TXFULL);
  EXPECT_EQ(st.cbOutQue, 5);
  comm::SimSetTransmitBlocked(line_, false);
  EXPECT_EQ(Sent(), "abcde");
  EXPECT_EQ(GetCommError(id_, &st), 0);
  EXPECT_EQ(st.cbOutQue, 0);
}

TEST_F(SimPortTest, LineChangesAndErrorsSetTheEventWord) {
  comm::SimSetModemLines(line_, MSR_DSR);   // before opening: the starting state, no event
  Open();
  uint16_t* word = SetCommEventMask(id_, 0x34F8);
  EXPECT_EQ(Msr(word), MSR_DSR);
  EXPECT_EQ(*word, 0);

  // The rows run in order and each starts from the modem lines the previous one left. EV_CTS and
  // EV_RLSD mark a change, while EV_CTSS and EV_RLSDS are added when the changed line is now up:
  // CTS rising gives both CTS bits, CTS falling gives EV_CTS alone. The "DSR down" row expects no
  // EV_RLSDS although the carrier is up, since the carrier did not change.
  const struct {
    const char* what;
    void (*act)(comm::SimLine*);
    uint16_t events;
    uint8_t msr;
    int errors;
  } steps[] = {
      {"CTS up", [](comm::SimLine* l) { comm::SimSetModemLines(l, MSR_DSR | MSR_CTS); }, EV_CTS | EV_CTSS,
       MSR_DSR | MSR_CTS, 0},
      {"CTS down, carrier up", [](comm::SimLine* l) { comm::SimSetModemLines(l, MSR_DSR | MSR_RLSD); },
       EV_CTS | EV_RLSD | EV_RLSDS, MSR_DSR | MSR_RLSD, 0},
      {"DSR down", [](comm::SimLine* l) { comm::SimSetModemLines(l, MSR_RLSD); }, EV_DSR, MSR_RLSD, 0},
      {"ring", [](comm::SimLine* l) { comm::SimRing(l); }, EV_RingTe, MSR_RLSD, 0},
      {"framing error", [](comm::SimLine* l) { comm::SimRaiseErrors(l, CE_FRAME); }, EV_ERR, MSR_RLSD, CE_FRAME},
      {"break", [](comm::SimLine* l) { comm::SimRaiseErrors(l, CE_BREAK); }, EV_BREAK, MSR_RLSD, CE_BREAK},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(line_);
    EXPECT_EQ(GetCommEventMask(id_, 0x34F8), s.events);
    EXPECT_EQ(*word, 0);   // read and cleared
    EXPECT_EQ(Msr(word), s.msr);
    EXPECT_EQ(GetCommError(id_, nullptr), s.errors);
  }

  // Only the masked bits are recorded.
  SetCommEventMask(id_, EV_DSR);
  // CTS rises and the carrier drops, both outside the mask, so the word stays 0 while the status
  // byte still follows the lines.
  comm::SimSetModemLines(line_, MSR_CTS);
  EXPECT_EQ(*word, 0);
  EXPECT_EQ(Msr(word), MSR_CTS);
}

TEST_F(SimPortTest, FarEndActivityNotifiesOnceUntilQueried) {
  Open(64, 8);
  commtest::Sink sink;
  SetCommEventMask(id_, 0x34F8);
  ASSERT_TRUE(EnableCommNotification(id_, sink.hwnd(), 3, 2));
  // Two bytes are below the receive threshold of 3, so the notice has to wait for "c".
  Receive("ab");
  commtest::RunLoopFor(5);
  EXPECT_TRUE(sink.notices.empty());
  Receive("c");
  comm::SimSetModemLines(line_, MSR_CTS);   // coalesced into the pending one
  commtest::RunLoopFor(5);
  ASSERT_EQ(sink.notices.size(), 1u);
  EXPECT_EQ(sink.notices[0].id, id_);
  EXPECT_EQ(sink.notices[0].flags, CN_RECEIVE);

  // Querying the port arms the next notice. The three unread bytes do not cause another
  // CN_RECEIVE; the CTS change that follows gives CN_EVENT alone.
  GetCommError(id_, nullptr);
  comm::SimSetModemLines(line_, 0);
  comm::SimSetTransmitBlocked(line_, true);
  // Five queued bytes put the transmit queue above its threshold, so that the later drain can
  // cross it.
  EXPECT_EQ(WriteComm(id_, "12345", 5), 5);
  commtest::RunLoopFor(5);
  ASSERT_EQ(sink.notices.size(), 2u);
  EXPECT_EQ(sink.notices[1].flags, CN_EVENT);

  GetCommError(id_, nullptr);
  comm::SimSetTransmitBlocked(line_, false);   // drains to 0, below the threshold of 2
  commtest::RunLoopFor(5);
  ASSERT_EQ(sink.notices.size(), 3u);
  EXPECT_EQ(sink.notices[2].flags, CN_TRANSMIT);

  // A null window turns notification off: seven bytes are then waiting, well over the old
  // threshold, and no notice comes.
  ASSERT_TRUE(EnableCommNotification(id_, nullptr, -1, -1));
  Receive("more");
  commtest::RunLoopFor(5);
  EXPECT_EQ(sink.notices.size(), 3u);
}

TEST_F(SimPortTest, UngetFlushAndTheHandshakeLines) {
  Open(16, 16);
  EXPECT_TRUE(comm::SimIsOpen(line_));
  EXPECT_TRUE(comm::SimLineDtr(line_));
  EXPECT_TRUE(comm::SimLineRts(line_));

  Receive("bc");
  // The pushed-back byte is read before "bc" and counts in cbInQue, which makes 3.
  EXPECT_EQ(UngetCommChar(id_, 'a'), 0);
  EXPECT_LT(UngetCommChar(id_, 'z'), 0);   // one byte of push-back
  COMSTAT st;
  GetCommError(id_, &st);
  EXPECT_EQ(st.cbInQue, 3);
  EXPECT_EQ(Read(), "abc");

  Receive("stale");
  // Queue 1 is the receive side and 0 the transmit side; other numbers, such as 2 below, are
  // refused.
  EXPECT_EQ(FlushComm(id_, 1), 0);
  EXPECT_EQ(Read(), "");
  comm::SimSetTransmitBlocked(line_, true);
  // The line is blocked so that these bytes are still in the queue when the flush comes.
  WriteComm(id_, "queued", 6);
  EXPECT_EQ(FlushComm(id_, 0), 0);
  comm::SimSetTransmitBlocked(line_, false);
  EXPECT_EQ(Sent(), "");
  EXPECT_LT(FlushComm(id_, 2), 0);

  DCB d{};
  // SetCommState takes no id and finds the port by the one inside the DCB, so the block is filled
  // from the port first.
  ASSERT_EQ(GetCommState(id_, &d), 0);
  d.fDtrDisable = 1;
  d.BaudRate = CBR_128000;
  ASSERT_EQ(SetCommState(&d), 0);
  EXPECT_FALSE(comm::SimLineDtr(line_));
  EXPECT_TRUE(comm::SimLineRts(line_));
  EXPECT_EQ(comm::SimLastState(line_).BaudRate, CBR_128000);
  EXPECT_EQ(EscapeCommFunction(id_, SETDTR), 0);
  EXPECT_TRUE(comm::SimLineDtr(line_));
  EXPECT_EQ(EscapeCommFunction(id_, CLRRTS), 0);
  EXPECT_FALSE(comm::SimLineRts(line_));
  EXPECT_EQ(SetCommBreak(id_), 0);
  EXPECT_TRUE(comm::SimLineBreak(line_));
  EXPECT_EQ(ClearCommBreak(id_), 0);
  EXPECT_FALSE(comm::SimLineBreak(line_));

  // A state the line refuses must change neither side: the line and GetCommState both keep the
  // earlier rate, not 300.
  comm::SimRefuseState(line_, true);
  d.BaudRate = 300;
  EXPECT_LT(SetCommState(&d), 0);
  EXPECT_EQ(comm::SimLastState(line_).BaudRate, CBR_128000);
  DCB now{};
  GetCommState(id_, &now);
  EXPECT_EQ(now.BaudRate, CBR_128000);

  EXPECT_EQ(CloseComm(id_), 0);
  id_ = -1;
  EXPECT_FALSE(comm::SimIsOpen(line_));
  EXPECT_FALSE(comm::SimLineDtr(line_));
}

TEST_F(SimPortTest, VanishedLineKeepsWhatArrivedAndStillCloses) {
  Open();
  Receive("ok");
  comm::SimFail(line_);
  // Bytes sent after the failure are dropped, while "ok", queued before it, can still be read.
  Receive("lost");
  EXPECT_EQ(GetCommError(id_, nullptr), CE_IOE | CE_RLSDTO);   // the carrier is lost once
  EXPECT_EQ(GetCommError(id_, nullptr), CE_IOE);
  EXPECT_LT(WriteComm(id_, "x", 1), 0);
  EXPECT_EQ(GetCommError(id_, nullptr), CE_IOE | CE_RLSDTO);   // and again for each refused write
  EXPECT_LT(SetCommBreak(id_), 0);
  EXPECT_EQ(Read(), "ok");
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(CloseComm(id_), 0);
  id_ = -1;
  EXPECT_EQ(OpenComm("COM3", 8, 8), IE_HARDWARE);   // gone for good

  // A line destroyed under an open port is a device that vanished too.
  comm::SimLine* other = comm::CreateSimLine("other");
  EXPECT_EQ(comm::CreateSimLine("other"), nullptr);
  Dir().MapPort(4, "sim:other");
  // This second port is not in id_, so the test has to close it itself.
  const int id = OpenComm("COM4", 8, 8);
  ASSERT_EQ(id, 3);
  EXPECT_EQ(OpenComm("COM4", 8, 8), IE_OPEN);
  comm::DestroySimLine(other);
  EXPECT_EQ(GetCommError(id, nullptr), CE_IOE | CE_RLSDTO);
  EXPECT_EQ(CloseComm(id), 0);
}

}   // namespace
