// The kinds of object the system can embed: desktop entries in the XDG data
// folders, and the command line made from an entry for a window.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/oledlg.h"

namespace {

// Runs each command line for window number 4242. An empty word list is the refusal, which the
// caller can tell from a result because a usable line has at least the program's name.
TEST(EmbedCommandLine, WordsFieldCodesAndQuoting) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  // A quoted part joins the text it touches, so --into="%w" stays one word, --into=4242. %% gives
  // a single percent sign, and the file codes %f and %U vanish without leaving empty words.
  const Case cases[] = {
      {"xterm -into %w", {"xterm", "-into", "4242"}},
      {"\"/opt/my term/run\" --window=%w %f %U", {"/opt/my term/run", "--window=4242"}},
      {"prog \"a \\\"quoted\\\" word\" %w", {"prog", "a \"quoted\" word", "4242"}},
      {"prog 100%% %w", {"prog", "100%", "4242"}},
      {"prog --into=\"%w\"", {"prog", "--into=4242"}},
      {"xterm", {}},              // never told the window: it could not embed
      {"\"xterm -into %w", {}},   // an open quote
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(EmbedCommandLine(c.command, 4242), c.words) << c.command;
}

// Points the XDG variables at a temporary tree with three data folders, so that entries installed
// on the machine cannot get into the results. The process id in its name keeps test programs
// running side by side apart.
class EmbeddableClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("oledlg-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "home/applications");
    std::filesystem::create_directories(root_ / "a/applications");
    std::filesystem::create_directories(root_ / "b/applications");
    setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_DIRS", ((root_ / "a").string() + ":" + (root_ / "b").string()).c_str(), 1);
  }
  // The variables are removed as well, so that later tests in this process do not look into the
  // deleted tree.
  void TearDown() override {
    std::filesystem::remove_all(root_);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
  }
  // The folder must be one that SetUp made, since a stream creates none and fails silently. The
  // temporary stream closes at the end of the statement, so the entry is complete before it is
  // read.
  void Entry(const std::string& dir, const std::string& file, const std::string& body) {
    std::ofstream(root_ / dir / "applications" / file) << body;
  }
  std::filesystem::path root_;
};

// Each entry left out fails for one reason: a file of the same name in an earlier folder, no embed
// key, Hidden=true, the key in another group, or a name not ending in .desktop.
TEST_F(EmbeddableClasses, OnlyEntriesThatSayHowToEmbedAndTheEarlierFolderWins) {
  Entry("home", "term.desktop", "[Desktop Entry]\nName=Mine\nX-Tarnwick-Embed=myterm -w %w\n");
  Entry("a", "term.desktop", "[Desktop Entry]\nName=Hidden by mine\nX-Tarnwick-Embed=other %w\n");
  Entry("a", "xterm.desktop", "[Desktop Entry]\nName=XTerm\nExec=xterm\nX-Tarnwick-Embed=xterm -into %w\n");
  Entry("b", "plain.desktop", "[Desktop Entry]\nName=Plain\nExec=plain\n");
  Entry("b", "gone.desktop", "[Desktop Entry]\nName=Gone\nHidden=true\nX-Tarnwick-Embed=gone %w\n");
  Entry("b", "other-group.desktop", "[Desktop Action x]\nName=Wrong group\nX-Tarnwick-Embed=x %w\n");
  Entry("b", "notes.txt", "[Desktop Entry]\nName=Not an entry\nX-Tarnwick-Embed=x %w\n");

  std::vector<COleObjectClass> kinds = EmbeddableObjectClasses();
  std::vector<std::string> names, commands;
  for (const COleObjectClass& k : kinds) {
    names.push_back(k.m_strName);
    commands.push_back(k.m_strCommand);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Mine", "XTerm"}));
  // The command comes back as written, with %w still in it; EmbedCommandLine fills in the window
  // later.
  EXPECT_EQ(commands, (std::vector<std::string>{"myterm -w %w", "xterm -into %w"}));
}

}   // namespace
