// The file functions over POSIX calls. Share modes become advisory locks on
// the open file description (F_OFD_SETLK), so that a second opener, in this
// process or another, sees the refusal:
//   byte 0  "write denied to others": deny-write and exclusive openers lock it,
//           shared (read) when they only read, exclusive when they write;
//           an opener that would write without a share mode is refused while
//           anyone holds it;
//   byte 1  "read denied to others": exclusive openers lock it exclusively; a
//           reader without a share mode is refused while anyone holds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/win/winimpl.h"

using namespace win::impl;

namespace win::impl {
void ResetFiles() {}
}   // namespace win::impl

namespace {

constexpr off_t kDenyWrite = 0, kDenyRead = 1;

bool Lock(int fd, off_t at, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open description holds a lock on the byte that conflicts with type.
bool Held(int fd, off_t at, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Applies the share mode to a freshly opened descriptor; false: refused.
bool Share(int fd, UINT mode, bool writes) {
  UINT share = mode & 0x70;
  if (share == OF_SHARE_EXCLUSIVE) {
    short t = writes ? F_WRLCK : F_RDLCK;
    return Lock(fd, kDenyWrite, t) && Lock(fd, kDenyRead, writes ? F_WRLCK : F_RDLCK);
  }
  if (share == OF_SHARE_DENY_WRITE) {
    if (Held(fd, kDenyRead, F_RDLCK)) return false;
    return Lock(fd, kDenyWrite, writes ? F_WRLCK : F_RDLCK);
  }
  // No share mode (or deny-none): refused only by those who deny what we do.
  if (writes && Held(fd, kDenyWrite, F_WRLCK)) return false;
  if (Held(fd, kDenyRead, F_RDLCK)) return false;
  return true;
}

HFILE Open(const char* name, UINT mode, bool create, mode_t perms) {
  if (!name || !*name) return HFILE_ERROR;
  std::string path = ResolveFileName(name);
  UINT access = mode & 3;
  bool writes = create || access == OF_WRITE || access == OF_READWRITE;
  // Writers open read-write so that their locks can be exclusive.
  int flags = O_CLOEXEC | (writes ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0);
  int fd = open(path.c_str(), flags, perms);
  if (fd < 0 && writes && access == OF_WRITE && errno == EACCES)
    fd = open(path.c_str(), O_CLOEXEC | O_WRONLY | (create ? O_CREAT : 0), perms);
  if (fd < 0) return HFILE_ERROR;
  if (!Share(fd, mode, writes)) {
    close(fd);
    return HFILE_ERROR;
  }
  // Truncate only once the share check let us in, so a refused create loses nothing.
  if (create && ftruncate(fd, 0) != 0) {
    close(fd);
    return HFILE_ERROR;
  }
  return fd;
}

}   // namespace

HFILE OpenFile(const char* name, UINT mode) {
  if (mode & OF_EXIST) {
    struct stat st;
    return name && stat(ResolveFileName(name).c_str(), &st) == 0 ? 1 : HFILE_ERROR;
  }
  return Open(name, mode, mode & OF_CREATE, 0666);
}

HFILE _lcreat(const char* name, int attributes) {
  return Open(name, OF_READWRITE, true, (attributes & 1) ? 0444 : 0666);
}

HFILE _lopen(const char* name, UINT mode) { return Open(name, mode & ~UINT(OF_CREATE), false, 0666); }

UINT _lread(HFILE f, void* buf, UINT n) {
  if (f < 0 || (!buf && n)) return 0xFFFF;
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(f, static_cast<char*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 0xFFFF;
    if (r == 0) break;
    done += size_t(r);
  }
  return UINT(done);
}

UINT _lwrite(HFILE f, const void* buf, UINT n) {
  // A zero count writes nothing (it does not cut the file short).
  if (f < 0 || (!buf && n)) return 0xFFFF;
  size_t done = 0;
  while (done < n) {
    ssize_t r = write(f, static_cast<const char*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0xFFFF;
    done += size_t(r);
  }
  return UINT(done);
}

int32_t _llseek(HFILE f, int32_t offset, int origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (f < 0 || origin < 0 || origin > 2) return HFILE_ERROR;
  off_t r = lseek(f, offset, kWhence[origin]);
  return r < 0 || r > INT32_MAX ? HFILE_ERROR : int32_t(r);
}

HFILE _lclose(HFILE f) {
  if (f < 0) return HFILE_ERROR;
  return close(f) == 0 ? 0 : HFILE_ERROR;
}
