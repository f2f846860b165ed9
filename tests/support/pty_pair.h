// A pseudo-terminal pair for tests: the test holds the master, the control (or a
// program under test) opens the slave as its serial port.
#pragma once

#include <string>

namespace tt {

class PtyPair {
 public:
  // Kept: the pair holds a slave descriptor of its own, so the line stays up
  // between opens. Released: only the program under test holds the slave, so the
  // master sees the line hang up when that program lets go (WaitHangUp).
  enum class Slave { Kept, Released };
  explicit PtyPair(Slave slave = Slave::Kept);   // master non-blocking; the slave's line discipline raw
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  int master() const { return master_; }
  int slaveFd() const { return slaveKeep_; }   // for reading the termios state back
  const std::string& slavePath() const { return slave_; }
  // Writes all bytes at the master.
  void Write(const std::string& bytes);
  // Reads what arrives at the master until want bytes came or timeoutMs passed.
  std::string Read(size_t want, int timeoutMs = 2000);
  // Reads whatever arrives within timeoutMs.
  std::string Drain(int timeoutMs = 200);
  // Reads until `want` is among what came or timeoutMs passed; what came.
  std::string ReadUntil(const std::string& want, int timeoutMs = 5000);
  // True when the line hung up (no one holds the slave) within timeoutMs.
  bool WaitHangUp(int timeoutMs);

 private:
  int master_ = -1;
  int slaveKeep_ = -1;   // an open slave descriptor keeps the pair alive between opens
  std::string slave_;
};

}   // namespace tt
