/*
 * Factories hand out either a new object per request or one shared object, and registration writes
 * a D-Bus service file for each factory so the bus can start the program on demand. RegisterServer
 * makes the folder, builds each file's text and replaces only files whose content differs. It can
 * therefore run repeatedly without touching files that are up to date.
 */
#include "platform/ole/factory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ole {

ClassFactory::ClassFactory(std::string progId, Instancing instancing, std::function<Ref()> create)
    : progId_(std::move(progId)), instancing_(instancing), create_(std::move(create)) {}

Ref ClassFactory::CreateInstance() {
  if (instancing_ == Instancing::Published) return Published();
  return create_ ? create_() : Ref();
}

// The factory keeps its own reference, so the object outlives its clients. The result is null when
// there is no create function or it returns null; a null is not remembered, and the next call
// tries again.
Ref ClassFactory::Published() {
  if (!published_ && create_) published_ = create_();
  // A published object whose backing went away is made again on the next use.
  if (published_ && !published_->Connected()) published_ = create_ ? create_() : Ref();
  return published_;
}

std::string UserServiceFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  // A relative XDG_DATA_HOME is ignored, as the base directory specification asks. With
  // HOME=/home/user the result is /home/user/.local/share/dbus-1/services.
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  return base + "/dbus-1/services";
}

namespace {

// The bus splits Exec like a shell without running one; quote what needs it.
std::string QuoteArg(const std::string& s) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!s.empty() && s.find_first_of(" \t\"'\\$`") == std::string::npos) return s;
  std::string out = "'";
  for (char c : s) {
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool MakeFolders(const std::string& path, std::string* error) {
  // Starting at 1 skips the leading slash, and running to the full size includes the last folder:
  // /a/b makes /a, then /a/b. Existing folders are accepted.
  for (size_t i = 1; i <= path.size(); i++) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = "cannot create " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}   // namespace

std::string ServiceFileText(const std::string& busName, const std::string& program) {
  return "[D-BUS Service]\nName=" + busName + "\nExec=" + QuoteArg(program) + " -Automation\n";
}

// Stops at the first failure; files already written for earlier factories stay in place.
bool RegisterServer(const std::vector<ClassFactory*>& factories, const std::string& program, std::string* error) {
  std::string folder = UserServiceFolder();
  if (!MakeFolders(folder, error)) return false;
  for (ClassFactory* f : factories) {
    std::string path = folder + "/" + f->BusName() + ".service";
    std::string text = ServiceFileText(f->BusName(), program);
    {
      std::ifstream in(path, std::ios::binary);
      std::stringstream old;
      old << in.rdbuf();
      // A file that could not be opened leaves the stream failed, so it counts as different and is
      // written.
      if (in && old.str() == text) continue;
    }
    // Written beside and renamed, so the bus never reads half a file.
    std::string tmp = path + ".new";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << text;
      // Flushing brings out write errors such as a full disk before the rename replaces the old
      // file.
      if (!out.flush()) {
        if (error) *error = "cannot write " + tmp;
        return false;
      }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
      if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}   // namespace ole
