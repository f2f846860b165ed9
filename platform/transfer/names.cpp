/*
 * Turns names from the far end into plain file names and moves finished files to their places.
 * Numbered and Join build the candidate paths. FreeName merely looks for a free one, whereas
 * PlaceWithoutReplacing claims it in the same step that creates it. Where a rename cannot cross
 * file systems, both placing functions fall back on CopyFile and remove the source only after the
 * copy has succeeded.
 */
#include "platform/transfer/names.h"

#include "platform/win/win.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace xfer {
namespace {

constexpr size_t kMaxNameBytes = 200;   // room for a numbered suffix and ".part" below NAME_MAX
constexpr int kMaxNumber = 9999;

// The length of the UTF-8 character at s[i] that is fit for a file name, or 0
// for a byte that is not (a control character, C1 included, or broken UTF-8).
size_t CharacterAt(const std::string& s, size_t i) {
  const uint8_t c = uint8_t(s[i]);
  if (c < 0x20 || c == 0x7F) return 0;
  if (c < 0x80) return 1;
  // The lead byte gives the length; C0, C1 and anything above F4 cannot start a character.
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the lead byte's payload bits, 0x1F for two bytes. C3 A9 gives 3, then 3 << 6 |
  // 0x29 = 0xE9.
  uint32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const uint8_t d = uint8_t(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (d & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses a character written longer than needed: E0 80 AF decodes to 0x2F, a slash, which is
  // below the 0x800 that three bytes must reach. Surrogates are refused too.
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp <= 0x9F) return 0;   // C1 controls
  return n;
}

std::string Numbered(const std::string& name, int n) {
  if (n == 0) return name;
  // The search starts at 1 so that a leading dot starts no suffix: "a.tar.gz" with 2 gives
  // "a-2.tar.gz", ".rc" with 1 gives ".rc-1".
  size_t dot = name.find('.', 1);
  if (dot == std::string::npos) dot = name.size();
  return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The caller keeps ownership of the descriptor to and finds the reason for a failure in errno.
bool CopyFile(const std::string& from, int to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  char buf[65536];
  bool ok = true;
  for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    // A write may take only part of the block, so the rest is offered again.
    for (ssize_t off = 0; ok && off < n;) {
      ssize_t w = write(to, buf + off, size_t(n - off));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      off += w > 0 ? w : 0;
    }
  }
  const int e = errno;
  close(in);
  errno = e;
  // Callers delete the source after a success, so the data is forced out first and a late write
  // error still counts.
  return ok && fsync(to) == 0;
}

// The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t FileMode() {
  mode_t m = umask(0);
  umask(m);
  return 0666 & ~m;
}

}   // namespace

std::string SafeName(const std::string& farName) {
  std::string last = farName;
  size_t cut = last.find_last_of("/\\");
  if (cut != std::string::npos) last = last.substr(cut + 1);
  std::string out;
  for (size_t i = 0; i < last.size();) {
    size_t n = CharacterAt(last, i);
    if (n == 0) {
      // One '_' stands for one bad byte, and the scan resumes at the very next byte.
      out += '_';
      i++;
      continue;
    }
    if (out.size() + n > kMaxNameBytes) break;
    out.append(last, i, n);
    i += n;
  }
  // Dots go after the cut at the slashes, so ".." ends up empty and becomes "received.dat".
  size_t lead = out.find_first_not_of('.');
  out = lead == std::string::npos ? "" : out.substr(lead);
  // Replacement bytes are added without a length check; this trims only those, never part of a
  // character.
  if (out.size() > kMaxNameBytes) out.resize(kMaxNameBytes);
  return out.empty() ? "received.dat" : out;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/a" is in "/", not in an empty folder name.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastPart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link also counts as a taken name.
  return lstat(path.c_str(), &st) == 0;
}

std::string FreeName(const std::string& folder, const std::string& name) {
  for (int n = 0; n <= kMaxNumber; ++n) {
    std::string p = Join(folder, Numbered(name, n));
    if (!Exists(p)) return p;
  }
  // With all the numbers used up the plain name comes back, so the result is no promise that the
  // path is free.
  return Join(folder, name);
}

std::string PlaceWithoutReplacing(const std::string& from, const std::string& folder, const std::string& name,
                                  int* error) {
  for (int n = 0; n <= kMaxNumber; ++n) {
    const std::string to = Join(folder, Numbered(name, n));
    // The kernel checks and renames in one step, so a file that appears meanwhile is not
    // overwritten; EEXIST moves on to the next number.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      chmod(to.c_str(), FileMode());
      return to;
    }
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {   // a file system that cannot: a link does the same
      // link also refuses an existing target, which keeps the no-replace rule. For a moment the
      // file has both names.
      if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        chmod(to.c_str(), FileMode());
        return to;
      }
      if (errno == EEXIST) continue;
    }
    // Another file system, or one without hard links, leaves copying; any other error ends the
    // search.
    if (errno != EXDEV && errno != EPERM) break;
    // O_EXCL claims the name before any byte is copied.
    int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode());
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    const bool copied = CopyFile(from, fd);
    const int e = errno;
    close(fd);
    if (copied) {
      unlink(from.c_str());
      return to;
    }
    // Removes the partial copy; errno is then restored because close and unlink may have changed
    // it.
    unlink(to.c_str());
    errno = e;
    break;
  }
  *error = errno;
  return "";
}

bool PlaceReplacing(const std::string& from, const std::string& path, int* error) {
  struct stat old {};
  // A regular file that is replaced passes its permission bits on to the new one; otherwise the
  // umask decides.
  const bool had = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = had ? old.st_mode & 07777 : FileMode();
  if (rename(from.c_str(), path.c_str()) == 0) {
    chmod(path.c_str(), mode);
    return true;
  }
  if (errno != EXDEV) return *error = errno, false;
  // Another file system: a copy beside it, then one rename, so that the old
  // file is never half replaced.
  std::string temp = FolderOf(path) + "/." + LastPart(path) + ".tarnwick-XXXXXX";
  // mkostemp replaces the X's in temp with the name it chose, which the rename and unlink below
  // rely on.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return *error = errno, false;
  bool ok = CopyFile(from, fd);
  int e = errno;
  close(fd);
  if (ok && rename(temp.c_str(), path.c_str()) == 0) {
    chmod(path.c_str(), mode);
    unlink(from.c_str());
    return true;
  }
  // After a good copy the failure is that of the rename, so its errno replaces the saved one. The
  // source file is still there.
  if (ok) e = errno;
  unlink(temp.c_str());
  *error = e;
  return false;
}

std::string DownloadFolder() {
  const std::string folder = UserDownloadFolder();
  // mkdir makes only the last folder of the path, and one that exists already is fine.
  if (folder.empty() || (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)) return "";
  // EEXIST may also mean a plain file of that name, so the kind is checked.
  return IsDirectory(folder) ? folder : "";
}

}   // namespace xfer
