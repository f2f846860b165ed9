// Messages between a program and the programs it started. The starting process
// listens on a Unix socket in a private directory; the path and a random token
// travel to its children in the environment. A child's SendMessageToStarter
// becomes one request on that socket, handled there by SendMessage while the
// child waits for the answer, as a sent message waits on the original platform.
//
// request: RequestHeader, the registered message's name, the data block, the
//          offsets of the pointers inside the block (uint64 each)
// answer:  AnswerHeader, the data block as the handler left it
// Pointers inside a block travel as offsets from its start (kNoPointer: null,
// or pointing somewhere the other side cannot see).
//
// A borrow request (kind kBorrow, the key in wp) is answered by the lender of
// the starting side: AnswerHeader with result 0 and the descriptor attached
// (SCM_RIGHTS), then dataSize bytes that come before what the descriptor reads.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "platform/win/winimpl.h"

// Holds both ends of the link: g_server is the state of the starting side, g_client the started
// side's one cached connection. ChildEnvironment starts the listener on first use and gives its
// address to the child; Accept then puts each connection under a descriptor watch that calls
// HandleRequest, so requests are served while the starting process waits in its loop. Request and
// BorrowDescriptorFromStarter write one request and block for its answer, then keep the connection
// for the next. The stream has no marks between records, so both sides must read exactly the
// announced counts, and a broken exchange ends with the connection closed.
extern char** environ;

namespace {

using namespace win::impl;

constexpr const char* kSocketVar = "TARNWICK_MSG_SOCKET";
constexpr const char* kTokenVar = "TARNWICK_MSG_TOKEN";
constexpr uint32_t kRequestMagic = 0x544D5731, kAnswerMagic = 0x544D5741;
constexpr uint32_t kMaxName = 256, kMaxPointers = 64;
constexpr uint64_t kNoPointer = ~uint64_t(0);
constexpr uint32_t kMessage = 0, kBorrow = 1;
constexpr uint32_t kMaxPending = 1u << 20;
constexpr uint32_t kMaxRequestData = 4096;   // a transfer's largest request is a file record

// Travels as raw memory, so both programs must agree on field order, sizes and padding. The token
// fills its 32 characters with no terminating NUL.
struct RequestHeader {
  uint32_t magic;
  char token[32];
  uint32_t kind;
  uint32_t hwnd, msg, wp;
  int64_t lp;
  uint32_t nameLen, dataSize, pointerCount;
};
// For a message, dataSize repeats the size of the request's block; for a borrow it counts the
// pending bytes that follow.
struct AnswerHeader {
  uint32_t magic;
  int32_t result;
  uint32_t dataSize;
};

// Continues after short writes and interrupted calls. MSG_NOSIGNAL turns a vanished peer into a
// false return instead of a SIGPIPE that would end the process. A length of 0 succeeds without a
// call, so empty names and blocks need no special case.
bool WriteAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n) {
    ssize_t r = send(fd, c, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= size_t(r);
  }
  return true;
}

// True only when all n bytes came; end of stream, an error and an expired receive timeout all give
// false.
bool ReadAll(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n) {
    ssize_t r = read(fd, c, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= size_t(r);
  }
  return true;
}

// Copied bytewise because a pointer's offset in the block need not be a multiple of eight.
uint64_t LoadWord(const char* at) {
  uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
void StoreWord(char* at, uint64_t v) { std::memcpy(at, &v, sizeof v); }

// Pointers in a block of size bytes at base, to offsets and back. The pointers
// may point into the block where it was copied from (origin).
void PointersToOffsets(char* base, const char* origin, size_t size, const std::vector<uint64_t>& at) {
  // The offsets must have passed ValidOffsets, as eight bytes are read and written at each. With
  // origin 0x1000 and size 32, pointer 0x1010 becomes 16, 0x1020 becomes 32 (one past the end is
  // allowed) and 0x2000 becomes kNoPointer.
  for (uint64_t o : at) {
    uintptr_t p = uintptr_t(LoadWord(base + o));
    bool inside = p >= uintptr_t(origin) && p <= uintptr_t(origin) + size;
    StoreWord(base + o, p && inside ? uint64_t(p - uintptr_t(origin)) : kNoPointer);
  }
}
bool OffsetsToPointers(char* base, size_t size, const std::vector<uint64_t>& at) {
  // Stops at the first offset beyond the block, leaving earlier words already converted, so after
  // false the block's pointers must not be used.
  for (uint64_t o : at) {
    uint64_t off = LoadWord(base + o);
    if (off != kNoPointer && off > size) return false;
    StoreWord(base + o, off == kNoPointer ? 0 : uint64_t(uintptr_t(base) + off));
  }
  return true;
}

// Each pointer needs eight whole bytes: in a block of 16, offset 8 fits and 9 does not. Testing o
// > size first keeps the unsigned subtraction from wrapping.
bool ValidOffsets(const std::vector<uint64_t>& at, size_t size) {
  for (uint64_t o : at)
    if (o > size || size - o < sizeof(uint64_t)) return false;
  return true;
}

// ---- the starting side ------------------------------------------------------------

DescriptorLender g_lender = nullptr;

// A connection's requests arrive in pieces as the loop sees them (a peer that
// sends half a request holds up nothing), and its answers leave as the peer
// takes them.
struct Connection {
  int watch = 0;
  uint64_t serial = 0;
  std::string in, out;
  bool busy = false;   // a request of it is being handled (the handler may pump messages)
};

struct Server {
  int listenFd = -1;
  int listenWatch = 0;
  std::string dir, path;
  char token[32] = {};
  std::map<int, Connection> connections;   // by descriptor
  uint64_t serials = 0;
  int users = 0;   // started programs that were given the socket
};
Server g_server;
std::set<std::string> g_permitted;   // registered names a started program may send

constexpr const char* kServerPrefix = "tarnwick-";

void CloseConnection(int fd) {
  auto it = g_server.connections.find(fd);
  if (it == g_server.connections.end()) return;
  win::UnwatchDescriptor(it->second.watch);
  g_server.connections.erase(it);
  close(fd);
}

Connection* Find(int fd, uint64_t serial) {
  auto it = g_server.connections.find(fd);
  return it != g_server.connections.end() && it->second.serial == serial ? &it->second : nullptr;
}

void Flush(int fd) {
  Connection& c = g_server.connections[fd];
  while (!c.out.empty()) {
    ssize_t r = send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (r <= 0) return CloseConnection(fd);
    c.out.erase(0, size_t(r));
  }
  win::ChangeDescriptorEvents(c.watch, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)));
}

// The answer header with a descriptor attached to its first byte. The peer is
// waiting for it, so the socket has room; a peer that does not read is dropped.
bool SendWithDescriptor(int fd, const AnswerHeader& a, int lent) {
  iovec iov{const_cast<AnswerHeader*>(&a), sizeof a};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr* cm = CMSG_FIRSTHDR(&m);
  cm->cmsg_level = SOL_SOCKET;
  cm->cmsg_type = SCM_RIGHTS;
  cm->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(cm), &lent, sizeof lent);
  ssize_t r;
  do r = sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  g_server.connections[fd].out.append(reinterpret_cast<const char*>(&a) + r, sizeof a - size_t(r));
  return true;
}

bool AnswerBorrow(int fd, const RequestHeader& h) {
  HWND w = HandleFromId<HWND>(h.hwnd);
  std::string pending;
  int lent = g_lender && IsWindow(w) ? g_lender(w, int(int32_t(h.wp)), &pending) : -1;
  if (pending.size() > kMaxPending) pending.resize(kMaxPending);
  AnswerHeader a{kAnswerMagic, lent >= 0 ? 0 : -1, lent >= 0 ? uint32_t(pending.size()) : 0};
  if (lent < 0) {
    g_server.connections[fd].out.append(reinterpret_cast<const char*>(&a), sizeof a);
    return true;
  }
  bool ok = SendWithDescriptor(fd, a, lent);
  close(lent);
  if (ok) g_server.connections[fd].out += pending;
  return ok;
}

// The header of a request, checked as soon as it is whole: a peer without the
// token, or asking for more than a transfer ever needs, is dropped at once.
bool Acceptable(const RequestHeader& h) {
  return h.magic == kRequestMagic && std::memcmp(h.token, g_server.token, sizeof h.token) == 0 &&
         (h.kind == kMessage || h.kind == kBorrow) && h.nameLen <= kMaxName && h.dataSize <= kMaxRequestData &&
         h.pointerCount <= kMaxPointers;
}

// Handles the requests that have arrived whole; false when the connection went.
bool HandleRequests(int fd, uint64_t serial) {
  for (;;) {
    Connection* c = Find(fd, serial);
    if (!c) return false;
    if (c->in.size() < sizeof(RequestHeader)) return true;
    RequestHeader h;
    std::memcpy(&h, c->in.data(), sizeof h);
    if (!Acceptable(h)) return CloseConnection(fd), false;
    if (h.kind == kBorrow) {
      c->in.erase(0, sizeof h);
      if (!AnswerBorrow(fd, h)) return CloseConnection(fd), false;
      Flush(fd);
      continue;
    }
    const size_t whole = sizeof h + h.nameLen + h.dataSize + size_t(h.pointerCount) * sizeof(uint64_t);
    if (c->in.size() < whole) return true;
    std::string name = c->in.substr(sizeof h, h.nameLen);
    // Room for a NUL after the block, so a text at its end cannot run past it.
    std::vector<uint64_t> storage(h.dataSize / 8 + 2, 0);
    char* data = reinterpret_cast<char*>(storage.data());
    std::memcpy(data, c->in.data() + sizeof h + h.nameLen, h.dataSize);
    std::vector<uint64_t> at(h.pointerCount);
    if (!at.empty())   // memcpy into a vector's null data is undefined even for no bytes
      std::memcpy(at.data(), c->in.data() + sizeof h + h.nameLen + h.dataSize, at.size() * sizeof(uint64_t));
    c->in.erase(0, whole);
    // Only the messages the starter offers started programs, to its own windows.
    if (!g_permitted.count(name)) return CloseConnection(fd), false;
    AnswerHeader a{kAnswerMagic, 0, h.dataSize};
    UINT msg = RegisterWindowMessage(name.c_str());
    HWND w = HandleFromId<HWND>(h.hwnd);
    bool ok = ValidOffsets(at, h.dataSize) && OffsetsToPointers(data, h.dataSize, at);
    if (ok && IsWindow(w)) {
      LPARAM lp = h.dataSize ? LPARAM(data) : LPARAM(h.lp);
      c->busy = true;
      a.result = SendMessage(w, msg, WPARAM(h.wp), lp);
      c = Find(fd, serial);   // the handler may have ended the server
      if (!c) return false;
      c->busy = false;
    }
    if (ok) PointersToOffsets(data, data, h.dataSize, at);
    c->out.append(reinterpret_cast<const char*>(&a), sizeof a);
    c->out.append(data, h.dataSize);
    Flush(fd);
  }
}

void OnConnection(int fd, short revents) {
  auto it = g_server.connections.find(fd);
  if (it == g_server.connections.end()) return;
  const uint64_t serial = it->second.serial;
  if (revents & POLLOUT) Flush(fd);
  Connection* c = Find(fd, serial);
  if (!c || !(revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return;
  char buf[65536];
  ssize_t n;
  do n = read(fd, buf, sizeof buf);
  while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return CloseConnection(fd);
  if (n < 0) return;
  c->in.append(buf, size_t(n));
  if (c->in.size() > sizeof(RequestHeader) + kMaxName + kMaxRequestData + kMaxPointers * sizeof(uint64_t))
    return CloseConnection(fd);
  if (!c->busy) HandleRequests(fd, serial);
}

void Accept() {
  int fd = accept4(g_server.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    close(fd);
    return;
  }
  Connection& c = g_server.connections[fd];
  c.serial = ++g_server.serials;
  c.watch = win::WatchDescriptor(fd, POLLIN, OnConnection);
}

void StopServer() {
  for (const auto& [fd, c] : std::map<int, Connection>(g_server.connections)) CloseConnection(fd);
  if (g_server.listenFd >= 0) {
    win::UnwatchDescriptor(g_server.listenWatch);
    close(g_server.listenFd);
    unlink(g_server.path.c_str());
    rmdir(g_server.dir.c_str());
  }
  g_server = Server{};
}

std::string RuntimeBase() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  return run && *run ? run : "/tmp";
}

// The socket folders of starters that were killed: a folder of ours, named
// after a process that is gone, holding nothing but its socket.
void RemoveStaleServers(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.rfind(kServerPrefix, 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(n.c_str() + std::strlen(kServerPrefix), &end, 10);
    if (pid <= 0 || *end != '-' || pid == getpid() || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string dir = base + "/" + n;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    unlink((dir + "/messages").c_str());
    rmdir(dir.c_str());
  }
  closedir(d);
}

bool StartServer() {
  if (g_server.listenFd >= 0) return true;
  const std::string base = RuntimeBase();
  RemoveStaleServers(base);
  std::string tmpl = base + "/" + kServerPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return false;
  g_server.dir = tmpl;
  g_server.path = tmpl + "/messages";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (g_server.path.size() >= sizeof addr.sun_path) {
    rmdir(tmpl.c_str());
    g_server = Server{};
    return false;
  }
  std::strcpy(addr.sun_path, g_server.path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    if (fd >= 0) close(fd);
    unlink(g_server.path.c_str());
    rmdir(tmpl.c_str());
    g_server = Server{};
    return false;
  }
  std::random_device rd;
  static const char kHex[] = "0123456789abcdef";
  for (char& c : g_server.token) c = kHex[rd() % 16];
  g_server.listenFd = fd;
  g_server.listenWatch = win::WatchDescriptor(fd, POLLIN, [](int, short) { Accept(); });
  static bool cleanup = (std::atexit(StopServer), true);
  (void)cleanup;
  return true;
}

// ---- the started side ---------------------------------------------------------------

int g_client = -1;

// Connects on first use and reuses that socket. A failure is not remembered, so the next call
// tries again; without the variable there is no starter to reach and the result is -1.
int Client() {
  if (g_client >= 0) return g_client;
  const char* path = std::getenv(kSocketVar);
  if (!path || !*path) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return -1;
  std::strcpy(addr.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  g_client = fd;
  return fd;
}

void DropClient() {
  if (g_client >= 0) close(g_client);
  g_client = -1;
}

LRESULT Request(HWND w, UINT msg, WPARAM wp, LPARAM lp, void* data, size_t size, const size_t* offsets, int count) {
  if (size > kMaxRequestData || count < 0 || uint32_t(count) > kMaxPointers || (size && !data)) return 0;
  std::vector<uint64_t> at;
  for (int i = 0; i < count; i++) at.push_back(offsets[i]);
  if (!ValidOffsets(at, size)) return 0;
  int fd = Client();
  const char* token = std::getenv(kTokenVar);
  if (fd < 0 || !token) return 0;
  RequestHeader h{};
  h.magic = kRequestMagic;
  h.kind = kMessage;
  std::memcpy(h.token, token, std::min(std::strlen(token), sizeof h.token));   // the rest stays zero
  h.hwnd = IdFromHandle(w);
  h.msg = msg;
  h.wp = wp;
  h.lp = int64_t(lp);
  std::string name = msg >= 0xC000 ? RegisteredNameOf(msg) : std::string();
  h.nameLen = uint32_t(name.size());
  h.dataSize = uint32_t(size);
  h.pointerCount = uint32_t(count);
  std::vector<char> block(static_cast<char*>(data), static_cast<char*>(data) + size);
  std::vector<uint64_t> original;
  for (uint64_t o : at) original.push_back(LoadWord(block.data() + o));
  PointersToOffsets(block.data(), static_cast<const char*>(data), size, at);
  AnswerHeader a;
  if (!WriteAll(fd, &h, sizeof h) || !WriteAll(fd, name.data(), name.size()) || !WriteAll(fd, block.data(), size) ||
      !WriteAll(fd, at.data(), at.size() * sizeof(uint64_t)) || !ReadAll(fd, &a, sizeof a) || a.magic != kAnswerMagic ||
      a.dataSize != size || !ReadAll(fd, block.data(), size)) {
    DropClient();
    return 0;
  }
  // Pointers the handler moved outside the block keep the caller's value.
  for (size_t i = 0; i < at.size(); i++) {
    uint64_t off = LoadWord(block.data() + at[i]);
    StoreWord(block.data() + at[i], off == kNoPointer || off > size ? original[i] : uint64_t(uintptr_t(data) + off));
  }
  if (size) std::memcpy(data, block.data(), size);
  return a.result;
}

// The answer header of a borrow, with the descriptor that came along; -1 when none.
bool ReceiveWithDescriptor(int fd, AnswerHeader* a, int* received) {
  *received = -1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec iov{a, sizeof *a};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t r;
  do r = recvmsg(fd, &m, MSG_CMSG_CLOEXEC);
  while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  for (cmsghdr* cm = CMSG_FIRSTHDR(&m); cm; cm = CMSG_NXTHDR(&m, cm)) {
    if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) continue;
    int got;
    std::memcpy(&got, CMSG_DATA(cm), sizeof got);
    if (*received < 0)
      *received = got;
    else
      close(got);
  }
  return size_t(r) == sizeof *a || ReadAll(fd, reinterpret_cast<char*>(a) + r, sizeof *a - size_t(r));
}

}   // namespace

namespace win::impl {

void ResetRemote() {
  StopServer();
  DropClient();
  g_permitted.clear();
}

std::vector<std::string> ChildEnvironment(bool withMessages) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; e++) {
    std::string v = *e;
    if (v.starts_with(std::string(kSocketVar) + "=") || v.starts_with(std::string(kTokenVar) + "=")) continue;
    env.push_back(v);
  }
  if (withMessages && StartServer()) {
    env.push_back(std::string(kSocketVar) + "=" + g_server.path);
    env.push_back(std::string(kTokenVar) + "=" + std::string(g_server.token, sizeof g_server.token));
  }
  return env;
}

void StartedProgramWithMessages() { g_server.users++; }

// The socket listens only while a program that may use it runs.
void StartedProgramWithMessagesEnded() {
  if (g_server.users > 0 && --g_server.users == 0) StopServer();
}

}   // namespace win::impl

void PermitMessageFromStarted(const char* registeredName) {
  if (registeredName) g_permitted.insert(registeredName);
}

LRESULT SendMessageToStarter(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // With no data block, lp reaches the handler as a plain number, so an address in it would mean
  // nothing there.
  return Request(w, msg, wp, lp, nullptr, 0, nullptr, 0);
}

LRESULT SendMessageToStarterWithData(HWND w, UINT msg, WPARAM wp, void* data, size_t size, const size_t* pointerOffsets,
                                     int pointerCount) {
  return Request(w, msg, wp, 0, data, size, pointerOffsets, pointerCount);
}

void SetDescriptorLender(DescriptorLender lender) { g_lender = lender; }

int BorrowDescriptorFromStarter(HWND w, int key, std::string* pending) {
  pending->clear();
  int fd = Client();
  const char* token = std::getenv(kTokenVar);
  if (fd < 0 || !token) return -1;
  RequestHeader h{};
  h.magic = kRequestMagic;
  h.kind = kBorrow;
  std::memcpy(h.token, token, std::min(std::strlen(token), sizeof h.token));   // the rest stays zero
  h.hwnd = IdFromHandle(w);
  h.wp = uint32_t(key);
  AnswerHeader a{};
  int got = -1;
  if (!WriteAll(fd, &h, sizeof h) || !ReceiveWithDescriptor(fd, &a, &got) || a.magic != kAnswerMagic ||
      a.dataSize > kMaxPending) {
    if (got >= 0) close(got);
    DropClient();
    return -1;
  }
  pending->resize(a.dataSize);
  if (!ReadAll(fd, pending->data(), a.dataSize)) {
    if (got >= 0) close(got);
    pending->clear();
    DropClient();
    return -1;
  }
  if (a.result != 0 && got >= 0) {
    close(got);
    got = -1;
  }
  return got;
}
