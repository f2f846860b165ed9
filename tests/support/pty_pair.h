// A pseudo-terminal pair for tests: the test holds the master, the control opens
// the slave as its serial port.
#pragma once

#include <string>

namespace tt {

class PtyPair {
 public:
  PtyPair();    // master opened non-blocking; the slave's line discipline set raw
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
 private:
  int master_ = -1;
  int slaveKeep_ = -1;   // an open slave descriptor keeps the pair alive between opens
  std::string slave_;
};

}  // namespace tt
