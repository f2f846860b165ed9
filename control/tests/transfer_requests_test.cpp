// The transfer program's requests, sent to the control as the program sends
// them (the registered message), with a transfer marked as running and no
// program behind it: the status each request gives, the names of a next-file
// request, and what is left alone once the transfer has ended.
#include <string>
#include <vector>

#include "control/tests/control_fixture.h"
#include "control/transfer/transfer.h"

namespace {

using ctest::ControlTest;

class TransferRequestTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    message_ = RegisterWindowMessage("HalyardTransfer");
    vbhost::SetEventHandler([this](HCTL c, const std::string& name) {
      if (c != control || name != "OnComm" || rec()->CommEvent != 100) return;
      statuses_.push_back(rec()->XferStatus);
      if (onEvent_) onEvent_();
    });
  }
  void TearDown() override {
    vbhost::SetEventHandler(nullptr);
    if (vbhost::ControlExists(control)) rec()->transferDirection = 0;
    ControlTest::TearDown();
  }

  // A transfer in the direction, as if its program had started (the names are queued only).
  void Running(int16_t direction, const std::vector<std::string>& names = {}) {
    rec()->transferDirection = direction;
    for (const std::string& n : names) ASSERT_EQ(SetText(direction == 1 ? "Upload" : "Download", n), 0);
  }
  LRESULT Ask(WPARAM code, LPARAM value = 0) { return SendMessage(window(), message_, code, value); }

  // A file record as the program lays it out, with guards after each name.
  struct Record {
    TransferFileRecord head{};
    char source[129] = {};
    char guard1[8] = {'g', 'g', 'g', 'g', 'g', 'g', 'g', 'g'};
    char destination[129] = {};
    char guard2[8] = {'g', 'g', 'g', 'g', 'g', 'g', 'g', 'g'};
    Record(const std::string& s, const std::string& d) {
      head.source = source;
      head.destination = destination;
      s.copy(source, 128);
      d.copy(destination, 128);
    }
    bool GuardsIntact() const { return std::string(guard1, 8) == "gggggggg" && std::string(guard2, 8) == "gggggggg"; }
  };
  LRESULT NextFile(Record* r) { return Ask(TR_NEXT_FILE, reinterpret_cast<LPARAM>(&r->head)); }

  std::vector<int> statuses_;
  std::function<void()> onEvent_;
  UINT message_ = 0;
};

TEST_F(TransferRequestTest, QuestionsAreAnsweredFromTheProperties) {
  ASSERT_EQ(Set("XferStatusDialog", 2), 0);
  ASSERT_EQ(Set("XferProtocol", 6), 0);
  ASSERT_EQ(Set("XferCarrierAbort", 0), 0);
  Running(2);
  ASSERT_EQ(Set("XferStatus", 6), 0);
  ASSERT_EQ(Set("XferStatus", 5), 0);
  const struct {
    WPARAM code;
    LRESULT answer;
  } kCases[] = {
      {TR_STATUS_DIALOG, 2},
      {TR_COMM_ID, rec()->CommID},
      {TR_PROTOCOL, 6},
      {TR_ABORT_POLL, 1},
      {TR_DIRECTION, 2},
      {TR_OUT_BUFFER, rec()->OutBufferSize},
      {TR_CARRIER_ABORT, 0},
      {TR_SKIP_POLL, 1},
      {0, 0},
      {21, 0},
      {0xFFFF, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(Ask(c.code), c.answer) << "request " << c.code;
  EXPECT_TRUE(statuses_.empty()) << "questions raise no events";
  EXPECT_EQ(Set("XferStatus", 4), ERR_ACCESS);
}

// One file from its record to its end, then a failed file and the end of the
// transfer; each request gives its status and text.
TEST_F(TransferRequestTest, EachReportGivesItsStatusAndText) {
  Running(2, {"got.bin"});
  Record r("far.bin", "");
  EXPECT_EQ(NextFile(&r), 0);
  EXPECT_EQ(Str("XferDestFilename"), "got.bin");
  EXPECT_EQ(Str("XferSourceFilename"), "far.bin");
  EXPECT_EQ(std::string(r.destination), "got.bin");
  EXPECT_EQ(Ask(TR_FILE_SIZE, 5000), 0);
  EXPECT_EQ(Num("XferFileSize"), 5000);
  Ask(TR_PROGRESS, 100);
  EXPECT_EQ(Str("XferMessage"), "Starting Transfer");
  Ask(TR_PROGRESS, 4000);
  EXPECT_EQ(Num("XferTransferred"), 4000);
  EXPECT_EQ(Str("XferMessage"), "Transferring");
  Ask(TR_FILE_DONE);
  EXPECT_EQ(Str("XferMessage"), "Waiting For Next File");
  EXPECT_EQ(Str("XferDestFilename"), "");
  EXPECT_EQ(statuses_, (std::vector<int>{2, 2, 3, 4, 7, 1}));

  // The next file starts its progress at 3 again; it fails, the line has troubles.
  statuses_.clear();
  Record s("two.bin", "two.bin");
  NextFile(&s);
  Ask(TR_PROGRESS, 10);
  Ask(TR_FILE_ABORTED);
  EXPECT_EQ(Str("XferMessage"), "File Aborted");
  EXPECT_EQ(Str("XferSourceFilename"), "");
  Ask(TR_CARRIER_LOST);
  EXPECT_EQ(Str("XferMessage"), "Carrier Lost");
  Ask(TR_TIMEOUT);
  EXPECT_EQ(Str("XferMessage"), "Timeout");
  Ask(TR_FAILED);
  EXPECT_EQ(statuses_, (std::vector<int>{2, 3, 5, 8, 9, 6, -1}));
  EXPECT_EQ(Str("XferMessage"), "Transfer Unsuccessful");
  EXPECT_EQ(rec()->transferDirection, 0);

  // After the end only a text still comes through: the event first, then the text.
  statuses_.clear();
  std::string seen;
  onEvent_ = [&] { seen = Str("XferMessage"); };
  for (WPARAM late : {TR_PROGRESS, TR_FILE_SIZE, TR_FILE_DONE, TR_FAILED, TR_DONE, TR_TIMEOUT}) Ask(late, 1);
  EXPECT_TRUE(statuses_.empty());
  const char why[] = "Transfer Unsuccessful: the far end went silent";
  Ask(TR_MESSAGE, reinterpret_cast<LPARAM>(why));
  EXPECT_EQ(statuses_, (std::vector<int>{-1}));
  EXPECT_EQ(seen, "Transfer Unsuccessful");
  EXPECT_EQ(Str("XferMessage"), why);
}

TEST_F(TransferRequestTest, TheNamesOfANextFile) {
  const std::string kLong(300, 'n');
  const struct {
    const char* what;
    int16_t direction;
    std::vector<std::string> queued;
    const char *recordSource, *recordDest;
    const char *source, *dest;   // the properties, and what goes back into the record
  } kCases[] = {
      {"upload: the queued name, sent under its own name", 1, {"send/a.bin"}, "", "", "send/a.bin", "send/a.bin"},
      {"upload: the record's names when nothing is queued", 1, {}, "mine.bin", "theirs.bin", "mine.bin", "theirs.bin"},
      {"download: the queued name over the far end's", 2, {"here.bin"}, "far.bin", "far.bin", "far.bin", "here.bin"},
      {"download: the record's name when nothing is queued", 2, {}, "far.bin", "far.bin", "far.bin", "far.bin"},
      {"a long name is cut to 128 characters", 2, {kLong}, "", "", "", kLong.c_str()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    statuses_.clear();
    Running(c.direction, c.queued);
    Record r(c.recordSource, c.recordDest);
    NextFile(&r);
    EXPECT_EQ(Str("XferSourceFilename"), std::string(c.source).substr(0, 128));
    EXPECT_EQ(Str("XferDestFilename"), std::string(c.dest).substr(0, 128));
    if (*c.source) {
      EXPECT_EQ(std::string(r.source), std::string(c.source).substr(0, 128));
    }
    EXPECT_EQ(std::string(r.destination), std::string(c.dest).substr(0, 128));
    EXPECT_TRUE(r.GuardsIntact());
    EXPECT_EQ(statuses_, (std::vector<int>{2}));
    EXPECT_EQ(rec()->nameQueueCount, 0);
    rec()->transferDirection = 0;
  }
}

// The host renames the file in the event of status 2; in any other status the
// same write is refused and the record keeps the name.
TEST_F(TransferRequestTest, ARenameInThePreparingEventReachesTheProgram) {
  Running(2, {"queued.bin", "second.bin"});
  std::vector<ERR> answers;
  onEvent_ = [&] { answers.push_back(SetText("XferDestFilename", "renamed.bin")); };
  Record r("far.bin", "");
  NextFile(&r);
  EXPECT_EQ(std::string(r.destination), "renamed.bin");
  Ask(TR_PROGRESS, 1);
  Ask(TR_PROGRESS, 2);
  EXPECT_EQ(answers, (std::vector<ERR>{0, ERR_ACCESS, ERR_ACCESS}));
  EXPECT_EQ(Str("XferDestFilename"), "renamed.bin");
  // The second queued name is the next file's.
  onEvent_ = nullptr;
  Ask(TR_FILE_DONE);
  Record s("far2.bin", "");
  NextFile(&s);
  EXPECT_EQ(std::string(s.destination), "second.bin");
}

}   // namespace
