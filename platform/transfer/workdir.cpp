/*
 * Keeps a transfer's working folder findable after the process has died. Make creates the folder
 * and writes its path to an entry named after the process id, in a per-user registry folder;
 * NoteIncoming rewrites that entry as files arrive, and Remove deletes folder and entry.
 * CleanStaleWorkDirs goes through the entries whose process is gone, tries to keep a partly
 * received file, then deletes the rest. Without a usable registry Make still succeeds, but no
 * entry is written.
 */
#include "platform/transfer/workdir.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/transfer/names.h"

namespace xfer {
namespace {

constexpr const char* kPrefix = ".tarnwick-transfer-";

// A folder that is ours alone: a directory, not a link, owned by us, closed to others.
bool OwnFolder(const std::string& path, bool privateToo) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (!privateToo || (st.st_mode & 077) == 0);
}

// The folder of the entries; "" when there is none that is safely ours.
std::string Registry() {
  const std::string r = RuntimeBase() + "/tarnwick-transfers-" + std::to_string(getuid());
  if (mkdir(r.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return OwnFolder(r, true) ? r : "";
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// someone else, so it counts as alive.
bool Alive(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM; }

void WriteEntry(const std::string& entry, const std::string& text) {
  if (entry.empty()) return;
  // Written under a second name and renamed over the entry, so a reader finds the old text or the
  // new, not half of one.
  const std::string temp = entry + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text;
    if (!out.flush()) return;
  }
  rename(temp.c_str(), entry.c_str());
}

}   // namespace

std::string RuntimeBase() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    if (v && *v == '/' && IsDirectory(v)) return v;
  }
  return "/tmp";
}

void RemoveTree(const std::string& dir) {
  if (dir.empty()) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      const std::string p = dir + "/" + n;
      struct stat st {};
      // lstat looks at the link itself, so a link to a folder is unlinked and the folder it points
      // to keeps its contents.
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(p);
      else
        unlink(p.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

bool WorkDir::Make(const std::string& folder) {
  std::string t = (folder.empty() ? std::string(".") : folder) + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(t.data())) return false;
  path_ = t;
  const std::string registry = Registry();
  if (!registry.empty()) {
    entry_ = registry + "/" + std::to_string(getpid());
    WriteEntry(entry_, path_ + "\n");
  }
  return true;
}

void WorkDir::NoteIncoming(const std::string& workFile, const std::string& destination) {
  if (path_.empty()) return;
  // The order of the lines is what CleanStaleWorkDirs reads back: folder, arriving file,
  // destination.
  WriteEntry(entry_, path_ + "\n" + (workFile.empty() ? "" : workFile + "\n" + destination + "\n"));
}

void WorkDir::Remove() {
  // The entry goes last: if the process is killed in between, it still names what remains of the
  // folder.
  if (!path_.empty()) RemoveTree(path_);
  if (!entry_.empty()) unlink(entry_.c_str());
  path_.clear();
  entry_.clear();
}

void CleanStaleWorkDirs() {
  const std::string registry = Registry();
  if (registry.empty()) return;
  DIR* d = opendir(registry.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // The whole name must be a number, which passes over "." and ".." as well as a leftover
    // "123.new", where parsing stops at the dot.
    if (pid <= 0 || *end || Alive(pid_t(pid))) continue;
    const std::string entry = registry + "/" + e->d_name;
    std::ifstream in(entry);
    std::string path, workFile, destination;
    std::getline(in, path);
    std::getline(in, workFile);
    std::getline(in, destination);
    // The closing "-" keeps process 12 from matching a folder of process 123.
    const std::string mine = kPrefix + std::to_string(pid) + "-";
    if (LastPart(path).rfind(mine, 0) == 0 && OwnFolder(path, false)) {
      struct stat st {};
      if (!destination.empty() && workFile.rfind(path + "/", 0) == 0 && lstat(workFile.c_str(), &st) == 0 &&
          S_ISREG(st.st_mode) && st.st_size > 0) {
        // This must come before RemoveTree, which would delete the partial file along with its
        // folder.
        int error = 0;
        PlaceWithoutReplacing(workFile, FolderOf(destination), LastPart(destination) + ".part", &error);
      }
      RemoveTree(path);
    }
    unlink(entry.c_str());
  }
  closedir(d);
}

}   // namespace xfer
