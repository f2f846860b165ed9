// Profiles, files and their share locks, libraries, starting programs and the
// headless message boxes, in a temporary Windows directory.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/win/resource.h"
#include "platform/win/win.h"
#include "platform/win/winhooks.h"
#include "platform/win/winloop.h"

namespace fs = std::filesystem;

namespace {

// Drives the layer's public functions and compares their results with what lies on disk. The
// fixture gives each test a new directory and points TARNWICK_WINDIR at it, so a bare name such as
// settings.ini resolves there; two tests redirect or unset that variable themselves. Write and
// Read use plain streams rather than the functions under test, which makes them independent
// witnesses, while Get goes through GetPrivateProfileString. The environment and the hooks belong
// to the whole process, so the layer is reset before and after a test, and tests that change other
// variables put them back.
class System : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tarnwick-win-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("TARNWICK_WINDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARNWICK_WINDIR");
    fs::remove_all(dir);
    win::ResetForTests();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The returned count leaves out the terminator, so it is the length of the value. The default
  // "?" lets a missing key be told from a key with an empty value.
  std::string Get(const char* section, const char* key, const char* file, const char* def = "?") {
    char buf[128];
    uint32_t n = GetPrivateProfileString(section, key, def, buf, sizeof buf, file);
    return std::string(buf, n);
  }
  std::string dir;
};

TEST_F(System, ProfilesMatchNamesIgnoringCaseAndTrimValues) {
  Write("Settings.ini",
        "; comment\r\n[Communications_Settings]\r\n  Port =  2  \r\nBaud=9600\r\n\r\n[Font]\r\nName=Terminal\r\n");
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(ResolveFileName("SETTINGS.INI"), dir + "/Settings.ini");
  EXPECT_EQ(Get("communications_settings", "PORT", "settings.ini"), "2");
  EXPECT_EQ(Get("font", "name", "SETTINGS.INI"), "Terminal");
  EXPECT_EQ(Get("font", "Size", "settings.ini", "12"), "12");
  EXPECT_EQ(Get("font", "Size", "missing.ini", ""), "");
  EXPECT_EQ(GetPrivateProfileInt("Communications_Settings", "Baud", 0, "settings.ini"), 9600u);
  EXPECT_EQ(GetPrivateProfileInt("Communications_Settings", "Nope", 5, "settings.ini"), 5u);

  char list[64];
  // A null key asks for the names of the section's keys. The count takes in the NUL after each
  // name but not the closing one: "Port" and "Baud" give 5 + 5 = 10, so n + 1 covers all 11 bytes.
  uint32_t n = GetPrivateProfileString("communications_settings", nullptr, "", list, sizeof list, "settings.ini");
  EXPECT_EQ(std::string(list, n + 1), std::string("Port\0Baud\0\0", 11));   // ended by a second NUL
  char small[6];                                                            // cut values keep their terminator
  // Six bytes hold five characters and the terminator, so "Terminal" is cut to "Termi" and the
  // count is 5.
  EXPECT_EQ(GetPrivateProfileString("font", "name", "", small, sizeof small, "settings.ini"), 5u);
  EXPECT_STREQ(small, "Termi");
}

TEST_F(System, WritesChangeOneLineAndKeepTheRest) {
  const std::string before = "; keep me\r\n[a]\r\nx = 1\r\ny=2\r\n\r\n[b]\r\nz=3\r\n";
  Write("settings.ini", before);
  // The section and key match in any case. The replaced line takes the caller's spelling, so y=2
  // becomes Y=20, while the header stays [a].
  ASSERT_TRUE(WritePrivateProfileString("A", "Y", "20", "SETTINGS.INI"));
  EXPECT_EQ(Read("settings.ini"), "; keep me\r\n[a]\r\nx = 1\r\nY=20\r\n\r\n[b]\r\nz=3\r\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "w", "new", "settings.ini"));   // after the section's last key
  EXPECT_EQ(Read("settings.ini"), "; keep me\r\n[a]\r\nx = 1\r\nY=20\r\nw=new\r\n\r\n[b]\r\nz=3\r\n");
  // A null value deletes the key's line; a null key, below, deletes the whole section with its
  // header. The blank line before [b] counts as part of [a] and stays.
  ASSERT_TRUE(WritePrivateProfileString("a", "x", nullptr, "settings.ini"));
  ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, "settings.ini"));
  EXPECT_EQ(Read("settings.ini"), "; keep me\r\n[a]\r\nY=20\r\nw=new\r\n\r\n");
  ASSERT_TRUE(WritePrivateProfileString("c", "k", "v", "settings.ini"));
  EXPECT_EQ(Get("c", "k", "settings.ini"), "v");
  EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);   // no stray files
}

TEST_F(System, WritingCreatesTheWindowsDirectoryAndWinIniIsTheDefault) {
  // Two levels are missing here, so the write has to create the parent as well as the directory
  // itself.
  std::string nested = dir + "/deeper/windir";
  setenv("TARNWICK_WINDIR", nested.c_str(), 1);
  ASSERT_TRUE(WritePrivateProfileString("ports", "COM1", "/dev/ttyUSB0", nullptr));
  char buf[32];
  EXPECT_EQ(GetProfileString("PORTS", "com1", "", buf, sizeof buf), 12u);
  EXPECT_STREQ(buf, "/dev/ttyUSB0");
  EXPECT_TRUE(fs::exists(nested + "/win.ini"));
}

// Where the settings live without TARNWICK_WINDIR: the XDG folder, else the
// home from the environment, else the home the password database names, and
// never a folder of /tmp that other users share.
TEST_F(System, TheWindowsDirectoryIsTheUsersOwnWhateverTheEnvironmentLacks) {
  const char* home = std::getenv("HOME");
  // Copied because the pointer from getenv may no longer be good once setenv or unsetenv changes
  // the variable. The pointer is used later only to tell whether the variable was set at all.
  const std::string savedHome = home ? home : "";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = xdg ? xdg : "";
  unsetenv("TARNWICK_WINDIR");
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(::GetWindowsDirectory(), "/x/config/tarnwick");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/x/home", 1);
  EXPECT_EQ(::GetWindowsDirectory(), "/x/home/.config/tarnwick");
  unsetenv("HOME");
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(::GetWindowsDirectory(), std::string(pw->pw_dir) + "/.config/tarnwick");
  if (home) setenv("HOME", savedHome.c_str(), 1);
  if (xdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST_F(System, DenyWriteRefusesASecondOpenerUntilTheFirstCloses) {
  HFILE a = OpenFile("CAPTURE.TXT", OF_WRITE | OF_SHARE_DENY_WRITE);
  EXPECT_EQ(a, HFILE_ERROR);   // no such file: no create without OF_CREATE
  HFILE c = _lcreat("capture.txt", 0);
  ASSERT_NE(c, HFILE_ERROR);
  _lclose(c);
  a = OpenFile("CAPTURE.TXT", OF_WRITE | OF_SHARE_DENY_WRITE);
  ASSERT_NE(a, HFILE_ERROR);
  // The new file is empty, so its end is at offset 0.
  EXPECT_EQ(_llseek(a, 0, 2), 0);
  EXPECT_EQ(_lwrite(a, "kept", 4), 4u);
  EXPECT_EQ(_lwrite(a, "", 0), 0u);   // writes nothing, cuts nothing
  EXPECT_EQ(OpenFile("capture.txt", OF_WRITE | OF_SHARE_DENY_WRITE), HFILE_ERROR);
  EXPECT_EQ(OpenFile("capture.txt", OF_READWRITE), HFILE_ERROR);   // would write while denied
  EXPECT_EQ(_lcreat("capture.txt", 0), HFILE_ERROR);               // and must not truncate it
  HFILE r = OpenFile("capture.txt", OF_READ);                      // reading stays allowed
  ASSERT_NE(r, HFILE_ERROR);
  _lclose(r);
  // Still the four bytes written through a: the refused _lcreat failed before it could truncate.
  EXPECT_EQ(Read("capture.txt"), "kept");
  EXPECT_EQ(_lclose(a), 0);
  // Succeeds only because a has been closed, which ended its lock.
  HFILE b = OpenFile("capture.txt", OF_READ | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(b, HFILE_ERROR);
  char buf[8] = {};
  EXPECT_EQ(_lread(b, buf, sizeof buf), 4u);
  EXPECT_EQ(OpenFile("capture.txt", OF_WRITE), HFILE_ERROR);
  _lclose(b);
  EXPECT_NE(OpenFile("capture.txt", OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(_lcreat((dir + "/no/such/dir/f.txt").c_str(), 0), HFILE_ERROR);
}

// The probe library registers its resources from a static initializer, so they are there as soon
// as LoadLibrary returns, under the same instance that LoadLibrary hands back. Results below 32
// are errors.
TEST_F(System, DllNamesLoadTheLibraryAndShareItsResourceInstance) {
  HINSTANCE lib = LoadLibrary("WINPROBE.DLL");
  ASSERT_GE(IdFromHandle(lib), 32u);
  auto instanceOf = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(lib, "ProbeInstance"));
  ASSERT_TRUE(instanceOf);
  EXPECT_EQ(instanceOf(), lib);
  EXPECT_EQ(GetModuleInstance("winprobe.dll"), lib);
  char text[32];
  EXPECT_EQ(LoadString(lib, 7, text, sizeof text), 12);
  HICON icon = LoadIcon(lib, 1);
  ASSERT_TRUE(icon);
  // Loading the same icon again gives the same handle, not a second one.
  EXPECT_EQ(LoadIcon(lib, 1), icon);
  const ImageResource* img = win::ImageOfHandle(IdFromHandle(icon));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 2);
  // A second load returns the same instance and counts as another reference, so two FreeLibrary
  // calls succeed and the third fails.
  EXPECT_EQ(LoadLibrary("winprobe.dll"), lib);
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_FALSE(FreeLibrary(lib));
  EXPECT_LT(IdFromHandle(LoadLibrary("nosuchlibrary.dll")), 32u);
}

TEST_F(System, ProgramsStartByTheirOldNamesWithoutAShell) {
  EXPECT_LT(WinExec("recorder.exe", SW_SHOWNORMAL), 32u);
  // Without a shell the semicolon separates nothing: the line is one unknown program name with
  // arguments, and touch is not run.
  EXPECT_LT(WinExec("nosuch.exe; touch /tmp/x", SW_SHOWNORMAL), 32u);
  // The transfer program, replaced by a script that records its arguments.
  std::string out = dir + "/args.txt", script = dir + "/transfer.sh";
  // The arguments go to a .part file that is then renamed, so once args.txt exists it is complete
  // and the polling below cannot read half of it. printf repeats its format for each argument,
  // which puts a bar after every one.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << out << ".part\nmv " << out << ".part " << out << "\n";
  chmod(script.c_str(), 0755);
  setenv("TARNWICK_TRANSFER", script.c_str(), 1);
  // Runs of blanks separate arguments once, quotes keep "a b" together, and $HOME arrives
  // unexpanded.
  EXPECT_GT(WinExec("transfer.dll  0042 \"a b\" $HOME", SW_SHOWNA), 31u);
  unsetenv("TARNWICK_TRANSFER");
  // WinExec does not wait for the script to finish, so this polls for up to 200 times 10 ms, two
  // seconds.
  for (int i = 0; i < 200 && !fs::exists(out); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Read("args.txt"), "0042|a b|$HOME|");
}

TEST_F(System, HeadlessBoxesAnswerWithTheirDefaultButton) {
  // Asked directly, so these answers come from the backend and not from a hook; the hook set
  // further down is reached through the global MessageBox.
  win::Backend* b = win::HeadlessBackend();
  EXPECT_EQ(b->MessageBox(nullptr, "t", "c", MB_OK), IDOK);
  EXPECT_EQ(b->MessageBox(nullptr, "t", "c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(b->MessageBox(nullptr, "t", "c", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(b->MessageBox(nullptr, "t", "c", MB_YESNOCANCEL | 0x100), IDNO);
  std::string seen;
  win::SetMessageBoxHook([&](HWND, const char* text, const char* caption, UINT) {
    seen = std::string(caption) + "/" + text;
    return IDCANCEL;
  });
  // The hook's answer is passed on as it is, even IDCANCEL for a box that has only an OK button.
  EXPECT_EQ(MessageBox(nullptr, "Could not find", "File Error", MB_OK), IDCANCEL);
  EXPECT_EQ(seen, "File Error/Could not find");
  std::string help;
  win::SetHelpHook([&](const char* file, UINT cmd, const void* data) {
    // The keyword starts at byte 3, after the two-byte size and the one-byte letter.
    help = std::string(file) + " " + (static_cast<const char*>(data) + 3);
  });
  // Laid out without padding before key: size at 0, letter at 2, key at 3. The size is 2 + 1 + 11
  // characters + 1 terminator = 15, written as 4 + 11.
  struct {
    uint16_t size;
    char letter;
    char key[16];
  } mk{4 + 11, 'P', "VIXCOMMPort"};
  EXPECT_TRUE(WinHelp(nullptr, "ctrlref.hlp", HELP_MULTIKEY, &mk));
  EXPECT_EQ(help, "ctrlref.hlp VIXCOMMPort");
  SetClipboardText("copied");
  EXPECT_EQ(GetClipboardText(), "copied");
}

// Help that cannot be shown says what is missing: the help file, the program
// that opens it, or a browser for that program to start.
TEST_F(System, HelpThatCannotBeShownSaysWhatIsMissing) {
  std::vector<std::string> boxes;
  win::SetMessageBoxHook([&](HWND, const char* text, const char* caption, UINT) {
    boxes.push_back(std::string(caption) + ": " + text);
    return IDOK;
  });
  std::string help = dir + "/help", empty = dir + "/empty";
  fs::create_directories(help);
  fs::create_directories(empty);
  std::ofstream(help + "/tarnwick.html") << "<p>help</p>\n";
  setenv("TARNWICK_HELPDIR", help.c_str(), 1);
  std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  // A destructor does this because a failed ASSERT or GTEST_SKIP returns from the test at once,
  // and later tests need the real PATH.
  struct Restore {
    std::string path;
    ~Restore() {
      setenv("PATH", path.c_str(), 1);
      unsetenv("TARNWICK_HELPDIR");
    }
  } restore{path};

  // The .hlp name is looked up as .html in TARNWICK_HELPDIR.
  EXPECT_FALSE(WinHelp(nullptr, "nosuch.hlp", HELP_INDEX, nullptr));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Help: The help file " + help + "/nosuch.html is not installed.");

  // With an empty directory as the whole PATH, xdg-open cannot be found although the help file
  // exists.
  setenv("PATH", empty.c_str(), 1);
  EXPECT_FALSE(WinHelp(nullptr, "tarnwick.hlp", HELP_INDEX, nullptr));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("Help: The help cannot be shown: the program xdg-open is missing", 0), 0u) << boxes[1];
  EXPECT_NE(boxes[1].find(help + "/tarnwick.html"), std::string::npos) << boxes[1];

  // The real xdg-open, on a desktop that has no browser.
  setenv("PATH", path.c_str(), 1);
  if (system("command -v xdg-open >/dev/null") != 0) GTEST_SKIP() << "xdg-open is not installed";
  // Holds only the variables that were set, so those that were unset can be left unset afterwards.
  std::map<std::string, std::string> saved;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "BROWSER",
                           "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
    if (const char* v = getenv(name)) saved[name] = v;
  for (const char* name : {"BROWSER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
    unsetenv(name);
  // Pointed at an empty directory so that no desktop entry or user setting can name a browser.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    setenv(name, empty.c_str(), 1);
  setenv("PATH", "/usr/bin:/bin", 1);
  // TRUE because xdg-open did start; that it found no browser is known only when it ends, which is
  // why the third box is awaited in a message loop.
  EXPECT_TRUE(WinHelp(nullptr, "tarnwick.hlp", HELP_INDEX, nullptr));
  // The signed difference keeps the 15 second limit right when the tick count wraps: from
  // 0xFFFFF000 the end is 0x00002A98, and the difference is still 15000.
  for (uint32_t end = GetTickCount() + 15000; boxes.size() < 3 && int32_t(end - GetTickCount()) > 0;) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    win::WaitForWork(50);
  }
  // Cleared first, since the loop below restores only what was set before. Both come ahead of the
  // assertions, so a failure cannot leave the changed environment to later tests.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    unsetenv(name);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(
      boxes[2].rfind("Help: The help cannot be shown: no web browser was found (xdg-open ended with status 3)", 0), 0u)
      << boxes[2];
}

}   // namespace
