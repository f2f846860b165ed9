// Every help lookup the control and its host can make lands on an anchor that the
// shipped help files have: each property, the event and the control itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/tstcon_driver.h"

namespace {

constexpr int kPropertyCount = 83, kEventCount = 13;

std::string HelpDir() {
  const char* build = std::getenv("TARNWICK_BUILD");
  return std::string(build ? build : ".") + "/share/tarnwick/help";
}

// The lookup's file as the help opens it: the name without directory or extension.
std::string HelpPage(std::string file) {
  if (size_t slash = file.find_last_of("/\\"); slash != std::string::npos) file = file.substr(slash + 1);
  if (size_t dot = file.rfind('.'); dot != std::string::npos) file = file.substr(0, dot);
  for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return HelpDir() + "/" + file + ".html";
}

bool HasAnchor(const std::string& page, const std::string& anchor) {
  std::ifstream in(page);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find("id=\"" + anchor + "\"") != std::string::npos;
}

TEST(HelpAnchors, EveryLookupOfTheControlAndItsHostOpensAnExistingAnchor) {
  tt::Tstcon t;
  std::vector<std::string> asked;
  auto ask = [&](unsigned what, unsigned item) {
    t.Cmd("msg 0x1022 " + std::to_string(item << 8 | what) + " 0");
    for (const std::string& line : t.TakeLog())
      if (line.rfind("help ", 0) == 0) asked.push_back(line);
  };
  for (int p = 0; p < kPropertyCount; ++p) ask(1, p);
  for (int e = 0; e < kEventCount; ++e) ask(2, e);
  ask(3, 0);

  // help "FILE" LETTER "KEYWORD": the keyword is the anchor.
  const std::regex form(R"re(help "([^"]*)" [A-Z] "([^"]*)")re");
  ASSERT_GE(asked.size(), size_t(kPropertyCount));   // one per property, own or the host's
  for (const std::string& line : asked) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    EXPECT_TRUE(HasAnchor(HelpPage(m[1]), m[2])) << "no anchor for " << line << " in " << HelpPage(m[1]);
  }
}

}   // namespace
