// Private-profile writes that must not damage the file: line ends inside names
// and values, read-only files, binary bytes, duplicates, a missing last line
// end, and the replace-in-one-step that keeps a crash from tearing the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/win.h"
#include "platform/win/winhooks.h"

namespace fs = std::filesystem;

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    char tmpl[] = "/tmp/tarnwick-profile-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("TARNWICK_WINDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARNWICK_WINDIR");
    fs::remove_all(dir);
  }
  void Write(const std::string& text) { std::ofstream(dir + "/settings.ini", std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(dir + "/settings.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  size_t Files() { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
  std::string dir;
};

TEST_F(Profile, LineEndsInANameOrValueAreRefusedAndTheFileStaysAsItWas) {
  const std::string before = "[a]\r\nx=1\r\n";
  Write(before);
  struct Case {
    const char *section, *key, *value;
  } cases[] = {
      {"a", "x", "2\r\n[evil]\r\ny=3"}, {"a", "x", "2\n"}, {"a", "x", "\r"}, {"a", "k\ny", "1"}, {"b]\r\n[c", "x", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "settings.ini")) << c.value;
    EXPECT_EQ(Read(), before);
  }
  EXPECT_EQ(Files(), 1u);
}

TEST_F(Profile, AReadOnlyFileIsNotReplaced) {
  Write("[a]\nx=1\n");
  chmod((dir + "/settings.ini").c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileString("a", "x", "2", "settings.ini"));
  EXPECT_EQ(Read(), "[a]\nx=1\n");
  EXPECT_EQ(Files(), 1u);   // no temporary left behind
}

TEST_F(Profile, OtherLinesKeepTheirBytesDuplicatesAndAMissingLastLineEnd) {
  const std::string bin = std::string("blob=\x01\xff\x7f", 8) + "\t";
  Write("; c\n[a]\nx=1\n" + bin + "\nX=dup\n[b]\ny=2");   // no line end at the end
  ASSERT_TRUE(WritePrivateProfileString("A", "x", "new", "settings.ini"));
  EXPECT_EQ(Read(), "; c\n[a]\nx=new\n" + bin + "\nX=dup\n[b]\ny=2");   // the first of two changes
  char buf[16];
  EXPECT_EQ(GetPrivateProfileString("a", "X", "", buf, sizeof buf, "settings.ini"), 3u);
  ASSERT_TRUE(WritePrivateProfileString("b", "z", "3", "settings.ini"));
  EXPECT_EQ(Read(), "; c\n[a]\nx=new\n" + bin + "\nX=dup\n[b]\ny=2\nz=3");
  ASSERT_TRUE(WritePrivateProfileString("c", "k", "v", "settings.ini"));
  EXPECT_EQ(Read(), "; c\n[a]\nx=new\n" + bin + "\nX=dup\n[b]\ny=2\nz=3\n\n[c]\nk=v\n");
}

// A settings file kept elsewhere behind a link: the link stays, its file changes.
TEST_F(Profile, ALinkedFileIsWrittenThroughTheLink) {
  fs::create_directory(dir + "/dotfiles");
  std::ofstream(dir + "/dotfiles/settings.ini", std::ios::binary) << "; mine\n[a]\nx=1\n";
  fs::create_symlink(dir + "/dotfiles/settings.ini", dir + "/settings.ini");
  ASSERT_TRUE(WritePrivateProfileString("a", "x", "2", "settings.ini"));
  EXPECT_TRUE(fs::is_symlink(dir + "/settings.ini"));
  EXPECT_EQ(Read(), "; mine\n[a]\nx=2\n");
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir + "/dotfiles"), fs::directory_iterator())), 1u);
  fs::remove(dir + "/dotfiles/settings.ini");   // dangling: refused, nothing made
  EXPECT_FALSE(WritePrivateProfileString("a", "x", "3", "settings.ini"));
  EXPECT_FALSE(fs::exists(dir + "/dotfiles/settings.ini"));
}

// A reader that had the file open keeps reading the whole old text: the new
// text never overwrote it in place, so a crash half-way cannot tear it.
TEST_F(Profile, AWriteReplacesTheFileInOneStep) {
  std::string big = "[a]\n";
  for (int i = 0; i < 2000; i++) big += "key" + std::to_string(i) + "=value of some length\n";
  Write(big);
  chmod((dir + "/settings.ini").c_str(), 0600);
  int old = open((dir + "/settings.ini").c_str(), O_RDONLY);
  ASSERT_GE(old, 0);
  ASSERT_TRUE(WritePrivateProfileString("a", "key0", "changed", "settings.ini"));
  std::string seen(big.size() + 10, '\0');
  ssize_t n = pread(old, seen.data(), seen.size(), 0);
  close(old);
  ASSERT_EQ(n, ssize_t(big.size()));
  seen.resize(size_t(n));
  EXPECT_EQ(seen, big);
  std::string now = Read();
  EXPECT_EQ(now.substr(0, 17), "[a]\nkey0=changed\n");
  EXPECT_EQ(now.size(), big.size() - std::string("value of some length").size() + 7);
  struct stat st;
  ASSERT_EQ(stat((dir + "/settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);   // the file keeps its permissions
  EXPECT_EQ(Files(), 1u);
}

}   // namespace

namespace {

// Runs fn in a child process; returns its pid.
template <typename Fn>
pid_t Child(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) {
    fn();
    _exit(0);
  }
  return pid;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}   // namespace

// Each writer reads the file, changes a line and puts the whole file back: two
// at once must take turns, or one puts back a file without the other's keys.
TEST_F(Profile, TwoWritersAtOnceKeepEachOthersKeys) {
  Write("[s]\n");
  constexpr int kKeys = 150;
  auto writer = [](char who) {
    return [who] {
      for (int i = 0; i < kKeys; i++) {
        std::string key = std::string(1, who) + std::to_string(i);
        if (!WritePrivateProfileString("s", key.c_str(), "v", "settings.ini")) _exit(1);
      }
    };
  };
  pid_t a = Child(writer('a')), b = Child(writer('b'));
  EXPECT_EQ(ExitStatus(a), 0);
  EXPECT_EQ(ExitStatus(b), 0);
  int missing = 0;
  char buf[8];
  for (char who : {'a', 'b'})
    for (int i = 0; i < kKeys; i++) {
      std::string key = std::string(1, who) + std::to_string(i);
      if (GetPrivateProfileString("s", key.c_str(), "", buf, sizeof buf, "settings.ini") != 1) missing++;
    }
  EXPECT_EQ(missing, 0) << "of " << 2 * kKeys << " keys";
  EXPECT_EQ(Files(), 1u);
}

// A writer killed while it writes leaves its temporary file; the next write
// removes it, and the file is one whole version or the other.
TEST_F(Profile, AWriterKilledHalfWayLeavesNothingBehindForLong) {
  std::string big = "[a]\n";
  for (int i = 0; i < 20000; i++) big += "key" + std::to_string(i) + "=value of some length\n";
  Write(big);
  // Until a few kills have landed while a temporary file was there (it is there
  // only while the new text is written, a small part of each write).
  int leftBehind = 0;
  for (int round = 0; round < 400 && leftBehind < 3; round++) {
    pid_t w = Child([] {
      for (int i = 0;; i++) WritePrivateProfileString("a", "key0", std::to_string(i).c_str(), "settings.ini");
    });
    // Killed at a moment of its own each round, once it is writing (a slow
    // start, under the sanitizers, would otherwise leave every kill before it).
    for (int waited = 0; waited < 2000 && Files() < 2; waited++) usleep(1000);
    usleep(useconds_t((round * 7919) % 5000));
    kill(w, SIGKILL);
    waitpid(w, nullptr, 0);
    if (Files() > 1) leftBehind++;
  }
  EXPECT_GT(leftBehind, 0) << "no kill landed during a write: the test proves nothing";
  ASSERT_TRUE(WritePrivateProfileString("a", "key1", "after", "settings.ini"));
  EXPECT_EQ(Files(), 1u);
  char buf[32];
  EXPECT_EQ(GetPrivateProfileString("a", "key19999", "", buf, sizeof buf, "settings.ini"), 20u);
  EXPECT_EQ(GetPrivateProfileString("a", "key1", "", buf, sizeof buf, "settings.ini"), 5u);
}

// Writing through a link keeps the file's mode, owner and group, and a link to a
// file of another user (or made by another user than the file's) is refused.
TEST_F(Profile, ALinkedFileKeepsItsOwnerGroupAndModeAndAnotherUsersIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other users and groups needs the superuser";
  constexpr gid_t kOtherGroup = 42;   // as the shadow group is on Debian
  constexpr uid_t kOtherUser = 65534;
  fs::create_directory(dir + "/etc");
  std::string target = dir + "/etc/settings.ini";
  std::ofstream(target) << "[a]\nx=1\n";
  ASSERT_EQ(chown(target.c_str(), 0, kOtherGroup), 0);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  fs::create_symlink(target, dir + "/settings.ini");
  ASSERT_TRUE(WritePrivateProfileString("a", "x", "2", "settings.ini"));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kOtherGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Read(), "[a]\nx=2\n");

  struct Case {
    const char* what;
    uid_t file, link;
  } cases[] = {{"a file of another user", kOtherUser, 0}, {"a link another user made", 0, kOtherUser}};
  for (const Case& c : cases) {
    ASSERT_EQ(chown(target.c_str(), c.file, kOtherGroup), 0);
    ASSERT_EQ(lchown((dir + "/settings.ini").c_str(), c.link, c.link ? c.link : 0), 0);
    EXPECT_FALSE(WritePrivateProfileString("a", "x", "3", "settings.ini")) << c.what;
    EXPECT_EQ(Read(), "[a]\nx=2\n") << c.what;
  }
}
