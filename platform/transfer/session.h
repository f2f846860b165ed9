// One transfer: the files of one direction over the borrowed port, with the
// protocol program doing the protocol and this program reporting to the control.
#pragma once

#include <linux/serial.h>
#include <termios.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/transfer/child.h"
#include "platform/transfer/link.h"
#include "platform/transfer/status_window.h"
#include "platform/transfer/workdir.h"

namespace xfer {

// What a protocol program is run as, in each direction; empty: none.
struct ProtocolPrograms {
  std::vector<std::string> send;      // the file's path follows
  std::vector<std::string> receive;   // for single-file protocols the file's name follows
  bool singleFile;                    // the receiver is told the name; none travels
};
// The protocol of a protocol number; nullopt for one that has no program here.
std::optional<ProtocolPrograms> ProgramsFor(int protocol);
constexpr int kAscii = 8;
constexpr int kCompuServeB = 7;
constexpr int kZmodem = 5;

class Session {
 public:
  Session(const Link& link, int port, std::string pending, int protocol, bool carrierAbort,
          std::unique_ptr<StatusWindow> window);
  ~Session();
  // Runs the whole transfer and reports its end (request 5 or 13).
  void Run(Direction direction);

 private:
  struct Incoming;
  enum class Outcome { Finished, Failed, Aborted, Skipped, Lost };

  void Upload();
  void Download();
  Outcome SendFile(const std::string& path, const std::string& farName, int64_t size);
  Outcome RunProgram(ProtocolProgram& program, const std::string& reason);
  Outcome Settle();
  Outcome SendAscii(const std::string& path, int64_t size);
  Outcome ReceiveAscii(Incoming& file);

  // The loop: one poll over the port, the program's input and diagnostics, the
  // new-file watch, and a tick. Returns when done() or the tick's checks end it.
  template <class Done>
  Outcome Loop(ProtocolProgram* program, Done done);
  Outcome Tick(ProtocolProgram* program);
  void Relay(ProtocolProgram* program, short portEvents, short inputEvents);
  void ReadDiagnostics(ProtocolProgram* program);
  void ReadOutput(ProtocolProgram* program);
  void Screen(const char* bytes, size_t n);
  size_t Unmark(char* buf, size_t n);

  // Where the files of a receive go, from the name the control gave for the first.
  bool ChooseFolder(const std::string& chosen);
  bool StartIncoming(const std::string& name);
  void FinishIncoming(bool complete);
  bool WatchFolder(const std::string& relative);
  bool TakeWatchEvents();
  void SweepArrived(const std::string& relative);
  std::string ProgramFailure(const std::string& program, int status) const;
  std::string RefusedFile() const;
  void ReportProgress(int64_t bytes, bool force = false);
  int64_t MeasureUpload() const;
  int64_t SentAsReported() const;
  void End(bool success, const std::string& reason);

  const Link& link_;
  int port_;
  std::string buffer_;   // read from the port, not yet taken by the program
  std::string recent_;   // the last bytes from the port, for the file headers in them
  int protocol_;
  bool carrierAbort_;
  bool carrierSeen_ = false;
  WorkDir work_;     // private: received files land here first, far names are made here
  int watch_ = -1;   // inotify on the work folder (and folders the far end made in it) while receiving
  std::map<int, std::string> watched_;   // watch -> folder under the work folder ("" itself)
  std::set<std::string> seen_;           // files that arrived, by their place in the work folder
  std::string folder_;                   // where received files go
  std::string firstName_;                // the control's name for the first file; empty: the far end's name in folder_
  bool firstTaken_ = false;
  int arrived_ = 0;   // files received whole
  Incoming* incoming_ = nullptr;
  std::string uploadPath_;
  pid_t uploader_ = -1;
  int64_t lastReported_ = -1;
  int64_t lastQuiet_ = 0;   // when the port last delivered, in ms
  int64_t lastTick_ = 0;
  std::string diagnostics_;
  // What a receiving ZModem program says goes out through us: once its ZFIN has
  // answered the sender's, the session is over and nothing more of it is sent
  // (the far end's shell would take it as typed input).
  std::string toPort_;   // for the port
  std::string held_;     // what may be the start of its ZFIN
  bool finPassed_ = false;
  int64_t finAt_ = 0;
  bool timedOut_ = false;
  bool settling_ = false;   // waiting out a cancelled protocol: a skip is already done
  bool hungUp_ = false;     // the port reported a hang-up: it is read no more
  termios line_{};          // the line as the control lent it
  bool lineSaved_ = false;
  bool marked_ = false;                 // the line marks parity errors (and doubles a real \377)
  int markState_ = 0;                   // where in a mark the last read ended
  serial_icounter_struct counters_{};   // line errors so far, on a device that counts them
  bool countersKnown_ = false;
  std::string failure_;                    // the first reason a file or the transfer failed
  std::unique_ptr<StatusWindow> window_;   // null: none shown
};

}   // namespace xfer
