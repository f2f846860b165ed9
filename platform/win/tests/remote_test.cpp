// Messages from a started program to its starter: a forked child stands in for
// the program, with the environment a started program gets, while the test runs
// the starter's message loop.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/win/win.h"
#include "platform/win/winhooks.h"
#include "platform/win/winimpl.h"
#include "platform/win/winloop.h"

namespace {

int g_calls = 0;
std::function<LRESULT(WPARAM, LPARAM)> g_handler;
UINT g_message = 0;

LRESULT StarterProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == g_message && g_message != 0) {
    g_calls++;
    return g_handler ? g_handler(wp, lp) : 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// A record as a program lays one out: a pointer into itself, and one to its own memory.
struct Record {
  uint32_t tag;
  char* text;
  char* elsewhere;
  char buffer[32];
};

class Remote : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    g_calls = 0;
    g_handler = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = StarterProc;
    wc.lpszClassName = "Starter";
    ASSERT_TRUE(RegisterClass(&wc));
    window_ = CreateWindow("Starter", "", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(window_);
    g_message = RegisterWindowMessage("RemoteTestMessage");
    PermitMessageFromStarted("RemoteTestMessage");
    env_ = win::impl::ChildEnvironment();
  }
  void TearDown() override {
    g_handler = nullptr;
    win::ResetForTests();
  }

  // Runs child as a started program (tokenOverride: a different token than the
  // starter's) while the loop runs here; its exit status.
  int Child(const std::function<int()>& child, const char* tokenOverride = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
      for (const std::string& e : env_) {
        size_t eq = e.find('=');
        if (e.rfind("TARNWICK_MSG_", 0) == 0) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
      }
      if (tokenOverride) setenv("TARNWICK_MSG_TOKEN", tokenOverride, 1);
      _exit(child());
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      win::WaitForWork(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  HWND window_ = nullptr;
  std::vector<std::string> env_;
};

// The block travels and comes back as the handler left it; a pointer into the
// block is good on both sides, one that points elsewhere arrives null and comes
// back as it was.
TEST_F(Remote, DataComesBackChangedWithItsPointersGoodOnBothSides) {
  std::string seenText;
  bool elsewhereNull = false;
  g_handler = [&](WPARAM wp, LPARAM lp) -> LRESULT {
    auto* r = reinterpret_cast<Record*>(lp);
    seenText = r->text;
    elsewhereNull = r->elsewhere == nullptr;
    std::strcpy(r->text, "changed here");
    r->tag = 99;
    return LRESULT(wp * 2);
  };
  const HWND w = window_;
  const UINT msg = g_message;
  EXPECT_EQ(Child([w, msg] {
              static char outside[] = "not in the block";
              Record r{7, nullptr, outside, {}};
              std::strcpy(r.buffer, "from the program");
              r.text = r.buffer;
              const size_t at[] = {offsetof(Record, text), offsetof(Record, elsewhere)};
              if (SendMessageToStarterWithData(w, msg, 21, &r, sizeof r, at, 2) != 42) return 1;
              if (r.text != r.buffer || std::strcmp(r.buffer, "changed here") != 0) return 2;
              if (r.elsewhere != outside || r.tag != 99) return 3;
              // A handle that names no window of the starter: nothing happens.
              if (SendMessageToStarterWithData(HandleFromId<HWND>(4242), msg, 21, &r, sizeof r, at, 2) != 0) return 4;
              return 0;
            }),
            0);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(seenText, "from the program");
  EXPECT_TRUE(elsewhereNull);
}

// Only a program given the starter's token is heard; the others get 0 and no
// descriptor, and the window sees nothing.
TEST_F(Remote, AProgramWithoutTheTokenIsNotHeard) {
  SetDescriptorLender([](HWND, int, std::string*) { return dup(0); });
  g_handler = [](WPARAM, LPARAM) -> LRESULT { return 5; };
  const HWND w = window_;
  const UINT msg = g_message;
  auto ask = [w, msg] {
    std::string pending;
    const int fd = BorrowDescriptorFromStarter(w, 1, &pending);
    const LRESULT r = SendMessageToStarter(w, msg, 1, 2);
    return (fd >= 0 ? 1 : 0) | (r == 5 ? 2 : 0);
  };
  EXPECT_EQ(Child(ask, "0123456789abcdef0123456789abcdef"), 0);
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(Child(ask), 3);   // the same with the token
  EXPECT_EQ(g_calls, 1);
  SetDescriptorLender(nullptr);
}

}   // namespace
