// The Windows directory, file-name resolution and private-profile files.
//
// A profile is read whole for each call and written back whole through a
// temporary file, so the file is never held open and a failed write leaves the
// old file in place. Lines other than the one changed are kept byte for byte,
// line ends and a missing last line end included.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/win/winimpl.h"

using namespace win::impl;

namespace {

using win::impl::Lower;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

struct Profile {
  std::vector<std::string> lines;   // as read, without the line end
  std::string eol = "\n";
  bool finalEol = true;
};

bool ReadProfile(const std::string& path, Profile* p) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.find("\r\n") != std::string::npos) p->eol = "\r\n";
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p->lines.push_back(line);
    if (nl == std::string::npos) {
      p->finalEol = false;
      break;
    }
    start = nl + 1;
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write replaces. A settings file that is a symbolic link (kept with
// the user's other dot files, say) stays a link: the file it names is the one
// replaced, but only when that file belongs to whoever runs the program and to
// whoever made the link; a link to another user's file (a system file, under
// sudo) is never written through.
bool FileToWrite(const std::string& named, std::string* path) {
  *path = named;
  struct stat link;
  if (lstat(named.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  char* target = realpath(named.c_str(), nullptr);
  if (!target) return false;   // a dangling link: its file is not ours to make
  *path = target;
  std::free(target);
  struct stat st;
  if (stat(path->c_str(), &st) != 0) return false;
  return st.st_uid == geteuid() && st.st_uid == link.st_uid;
}

// Writers of the profiles in one folder take turns: each reads, changes and
// replaces a file while it holds the folder's lock, so no writer's keys are lost
// to another's. The lock goes with the process, killed or not.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir) {
    if (!MakeDirs(dir)) return;
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);   // and with it the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A temporary file is named for its writer: FILE.~PID.XXXXXX.
std::string TemporaryPrefix(const std::string& path) { return path + ".~"; }

// Removes the temporary files that writers killed half-way left beside path.
// Called with the folder's lock held, when no living writer has one open.
void RemoveStaleTemporaries(const std::string& path) {
  std::string dir = DirOf(path);
  size_t slash = path.find_last_of('/');
  std::string prefix = TemporaryPrefix(slash == std::string::npos ? path : path.substr(slash + 1));
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || !end || *end != '.' || std::strlen(end) != 7) continue;
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;   // its writer lives
    unlinkat(dirfd(d), name.c_str(), 0);
  }
  closedir(d);
}

// The new text goes to a temporary file beside the old one, reaches the disk,
// and then takes the old one's name in one step: a crash leaves the old file or
// the new one. The new file keeps the old one's mode, owner and group. A file
// the user may not write stays as it is.
bool WriteProfile(const std::string& path, const Profile& p) {
  std::string dir = DirOf(path);
  if (!MakeDirs(dir)) return false;
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  // Read-only also for the superuser, as a read-only file was on the original platform.
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)) return false;
  std::string text;
  for (size_t i = 0; i < p.lines.size(); i++) {
    text += p.lines[i];
    if (i + 1 < p.lines.size() || p.finalEol) text += p.eol;
  }
  std::string tmp = TemporaryPrefix(path) + std::to_string(getpid()) + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text);
  if (ok && exists) {
    // The owner first: a change of owner clears the set-id bits the mode then restores.
    struct stat made;
    ok = fstat(fd, &made) == 0 &&
         ((made.st_uid == st.st_uid && made.st_gid == st.st_gid) || fchown(fd, st.st_uid, st.st_gid) == 0);
  }
  ok = ok && fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  if (int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    fsync(d);
    close(d);
  }
  return true;
}

// A name or value holding a line end would add lines of its own to the file.
bool OneLine(const char* s) { return !s || !std::strpbrk(s, "\r\n"); }

// "[name]" lines; the name trimmed, or "" for other lines.
bool SectionName(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

bool KeyLine(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.substr(0, eq));
  if (value) *value = Trim(line.substr(eq + 1));
  return true;
}

// The section's header line and the end of its lines (the next header or the end).
bool FindSection(const Profile& p, const std::string& section, size_t* header, size_t* end) {
  std::string want = Lower(Trim(section)), name;
  for (size_t i = 0; i < p.lines.size(); i++) {
    if (!SectionName(p.lines[i], &name) || Lower(name) != want) continue;
    *header = i;
    size_t j = i + 1;
    while (j < p.lines.size() && !SectionName(p.lines[j], &name)) j++;
    *end = j;
    return true;
  }
  return false;
}

uint32_t CopyOut(const std::string& s, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  uint32_t n = uint32_t(std::min<size_t>(s.size(), size - 1));
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return n;
}

// NUL-separated names ended by a second NUL; cut to fit, the result says size - 2.
uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  if (size == 1) {
    out[0] = 0;
    return 0;
  }
  std::string all;
  for (const std::string& n : names) all += n + '\0';
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = 0;
    if (all.empty() && size > 1) out[1] = 0;
    return uint32_t(all.size());
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

std::string ProfilePath(const char* file) { return ResolveFileName(file ? file : "win.ini"); }

}   // namespace

std::string GetWindowsDirectory() {
  if (const char* d = std::getenv("TARNWICK_WINDIR"); d && *d) return d;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.config";
  else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    base = std::string(pw->pw_dir) + "/.config";
  else
    base = "/tmp/tarnwick-" + std::to_string(getuid());   // never a folder other users share
  return base + "/tarnwick";
}

std::string ResolveFileName(const char* name) {
  if (!name) return "";
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n.find('/') != std::string::npos) return n;
  std::string dir = GetWindowsDirectory();
  if (DIR* d = opendir(dir.c_str())) {
    std::string want = Lower(n), found;
    while (dirent* e = readdir(d)) {
      if (Lower(e->d_name) == want) {
        found = e->d_name;
        if (found == n) break;   // an exact match wins over one that differs in case
      }
    }
    closedir(d);
    if (!found.empty()) return dir + "/" + found;
  }
  return dir + "/" + n;
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* out, uint32_t size,
                                 const char* file) {
  Profile p;
  bool have = ReadProfile(ProfilePath(file), &p);
  std::string name, k, v;
  if (!section) {
    std::vector<std::string> names;
    for (const std::string& line : p.lines)
      if (SectionName(line, &name)) names.push_back(name);
    return CopyList(names, out, size);
  }
  size_t header, end;
  if (have && FindSection(p, section, &header, &end)) {
    if (!key) {
      std::vector<std::string> keys;
      for (size_t i = header + 1; i < end; i++)
        if (KeyLine(p.lines[i], &k, nullptr)) keys.push_back(k);
      return CopyList(keys, out, size);
    }
    std::string want = Lower(Trim(key));
    for (size_t i = header + 1; i < end; i++)
      if (KeyLine(p.lines[i], &k, &v) && Lower(k) == want) return CopyOut(v, out, size);
  }
  if (!key) return CopyList({}, out, size);
  return CopyOut(def ? def : "", out, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  char buf[64];
  if (!section || !key) return UINT(def);
  if (GetPrivateProfileString(section, key, nullptr, buf, sizeof buf, file) == 0) return UINT(def);
  const char* s = buf;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  if (*s < '0' || *s > '9') return 0;
  long long v = 0;
  while (*s >= '0' && *s <= '9' && v < 0x100000000LL) v = v * 10 + (*s++ - '0');
  return UINT(neg ? -v : v);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !OneLine(section) || !OneLine(key) || !OneLine(value)) return FALSE;
  std::string path;
  if (!FileToWrite(ProfilePath(file), &path)) return FALSE;
  FolderLock lock(DirOf(path));
  if (!lock) return FALSE;
  RemoveStaleTemporaries(path);
  Profile p;
  // A file that is there but cannot be read is not replaced by the one line.
  if (!ReadProfile(path, &p) && access(path.c_str(), F_OK) == 0) return FALSE;
  size_t header, end;
  bool found = FindSection(p, section, &header, &end);
  if (!key) {   // delete the section
    if (!found) return TRUE;
    p.lines.erase(p.lines.begin() + long(header), p.lines.begin() + long(end));
    return WriteProfile(path, p);
  }
  std::string want = Lower(Trim(key)), k;
  if (found) {
    for (size_t i = header + 1; i < end; i++) {
      if (!KeyLine(p.lines[i], &k, nullptr) || Lower(k) != want) continue;
      if (value)
        p.lines[i] = std::string(key) + "=" + value;
      else
        p.lines.erase(p.lines.begin() + long(i));
      return WriteProfile(path, p);
    }
    if (!value) return TRUE;
    // After the section's last non-blank line.
    size_t at = end;
    while (at > header + 1 && Trim(p.lines[at - 1]).empty()) at--;
    p.lines.insert(p.lines.begin() + long(at), std::string(key) + "=" + value);
    return WriteProfile(path, p);
  }
  if (!value) return TRUE;
  if (!p.lines.empty() && !Trim(p.lines.back()).empty()) p.lines.push_back("");
  p.lines.push_back("[" + std::string(section) + "]");
  p.lines.push_back(std::string(key) + "=" + value);
  p.finalEol = true;
  return WriteProfile(path, p);
}

uint32_t GetProfileString(const char* section, const char* key, const char* def, char* out, uint32_t size) {
  return GetPrivateProfileString(section, key, def, out, size, "win.ini");
}
