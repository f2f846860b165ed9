/*
 * Runs a ser2net child process on a loopback port in front of one serial device. The constructor
 * makes a temporary folder, picks the port, writes the configuration and calls Start, which forks
 * and then polls the port until it accepts. Folder and port stay the same for the life of the
 * object, so Kill followed by Start brings the server back at the same Target. The traces and the
 * log land in that folder, which the destructor removes after killing the process.
 */
#include "tests/support/ser2net.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tt {
namespace {

bool OnPath(const char* program) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (access((d + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A file that does not exist gives an empty string, so Trace and Ioctls can be asked before
// anything was recorded.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}   // namespace

// Port 0 in the zeroed address lets the kernel choose, and getsockname writes the choice back into
// the same structure. The socket is closed again, so the number is not reserved for the caller.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(a.sin_port);
}

bool Ser2net::Available() { return OnPath("ser2net"); }
bool Ser2net::StraceAvailable() {
  if (!OnPath("strace")) return false;
  return system("strace -o /dev/null true >/dev/null 2>&1") == 0;   // ptrace may be forbidden here
}

Ser2net::Ser2net(const std::string& device, const Options& options) : device_(device), options_(options) {
  char tmpl[] = "/tmp/tarnwick-ser2net-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("no temporary folder");
  dir_ = tmpl;
  port_ = FreeLoopbackPort();
  // The configuration of ser2net 4 (YAML), as a lab would write it.
  std::ofstream(dir_ + "/ser2net.yaml") << "%YAML 1.1\n---\n"
                                        << "connection: &board\n"
                                        << "  accepter: " << (options_.rfc2217 ? "telnet(rfc2217),tcp," : "tcp,")
                                        << "127.0.0.1," << port_ << "\n"
                                        << "  connector: serialdev," << device_ << ",9600n81,local\n"
                                        << "  options:\n"
                                        << "    kickolduser: true\n"
                                        << "    trace-both: " << dir_ << "/trace\n"
                                        << "    trace-hexdump: true\n";
  if (!Start()) throw std::runtime_error("ser2net did not start");
}

Ser2net::~Ser2net() {
  Kill();
  std::string cmd = "rm -rf '" + dir_ + "'";
  if (system(cmd.c_str()) != 0) {
  }
}

std::string Ser2net::Target() const {
  return std::string(options_.rfc2217 ? "rfc2217" : "tcp") + ":127.0.0.1:" + std::to_string(port_);
}

bool Ser2net::Start() {
  if (pid_ > 0) return true;
  std::vector<std::string> args;
  // Under strace, pid_ is strace's own process and ser2net is its child, which -f follows.
  if (options_.traceIoctls) args = {"strace", "-f", "-tt", "-e", "trace=ioctl", "-o", dir_ + "/ioctls"};
  // -n: in the foreground; -u: no lock files (a pseudo-terminal needs none).
  for (const char* a : {"ser2net", "-n", "-u"}) args.push_back(a);
  for (const std::string& a : {std::string("-c"), dir_ + "/ser2net.yaml", std::string("-P"), dir_ + "/pid"})
    args.push_back(a);
  // These pointers lead into the strings of args, so args must not change from here to the exec.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log = dir_ + "/log";
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own lets Kill reach strace and ser2net together.
    setpgid(0, 0);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);   // its own words, kept apart
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // A child that ended early, for example with 127 because exec failed, is reaped here and ends
    // the wait at once. With pid_ back at -1, Start can be tried again.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void Ser2net::Kill() {
  if (pid_ <= 0) return;
  // The group goes first, to take ser2net along with strace; the second kill covers a child that
  // has not reached setpgid yet.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Ser2net::Trace() const { return ReadAll(dir_ + "/trace"); }
std::string Ser2net::Ioctls() const { return ReadAll(dir_ + "/ioctls"); }

int Ser2net::CountIoctls(const std::string& what) const {
  std::stringstream lines(Ioctls());
  int n = 0;
  for (std::string l; std::getline(lines, l);) n += l.find(what) != std::string::npos;
  return n;
}

}   // namespace tt
