// Private-profile writes that must not damage the file: line ends inside names
// and values, read-only files, binary bytes, duplicates, a missing last line
// end, and the replace-in-one-step that keeps a crash from tearing the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/winhooks.h"
#include "platform/win/win.h"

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
  struct Case { const char *section, *key, *value; } cases[] = {
      {"a", "x", "2\r\n[evil]\r\ny=3"}, {"a", "x", "2\n"}, {"a", "x", "\r"},
      {"a", "k\ny", "1"},               {"b]\r\n[c", "x", "1"},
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

}  // namespace
