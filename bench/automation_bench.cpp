// Round trips per second over the session bus to karvex: Get of a forwarded
// property (Rows) and the Buffer method, against an Echo method that a child of
// the benchmark serves on the same bus and that does nothing but answer (the
// ceiling). Runs karvex on Qt's offscreen platform on a private bus of its own.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/automation/tests/busclient.h"
#include "app/automation/tests/karvex_process.h"
#include "bench/private_bus.h"

namespace {

double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Rate(const char* what, int n, const std::function<bool()>& once) {
  for (int i = 0; i < 50; i++) once();   // warm up
  double start = Seconds();
  for (int i = 0; i < n; i++) {
    if (!once()) {
      std::printf("%-34s failed\n", what);
      return 0;
    }
  }
  double rate = n / (Seconds() - start);
  std::printf("%-34s %9.0f round trips/s\n", what, rate);
  return rate;
}

// The ceiling: a process that owns a name and answers Echo(s) with its argument,
// in a loop that does nothing else. Ends with the benchmark.
constexpr const char* kEchoName = "org.tarnwick.BenchEcho";

int EchoMethod(sd_bus_message* m, void*, sd_bus_error*) {
  const char* text = nullptr;
  if (sd_bus_message_read(m, "s", &text) < 0) return -EINVAL;
  return sd_bus_reply_method_return(m, "s", text);
}

pid_t StartEchoServer() {
  pid_t pid = fork();
  if (pid != 0) return pid;
  static const sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Echo", "s", "s", EchoMethod, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, "/", "org.tarnwick.BenchEcho", kVtable, nullptr) < 0 ||
      sd_bus_request_name(bus, kEchoName, 0) < 0)
    _exit(1);
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) _exit(1);
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) _exit(1);
  }
}

}   // namespace

int main(int argc, char** argv) {
  bench::RunOnPrivateBus(argc, argv);
  const pid_t echoServer = StartEchoServer();
  at::Peer peer;
  std::string winDir = at::MakeWinDir(peer.SlavePath());
  int status = 0;
  {
    at::Karvex karvex({}, {{"TARNWICK_WINDIR", winDir}, {"QT_QPA_PLATFORM", "offscreen"}});
    at::Client client, echoClient;
    echoClient.SetDestination(kEchoName);
    std::string term;
    if (!echoClient.WaitForName(kEchoName, 10000)) {
      std::fprintf(stderr, "the echo server did not come up\n");
      status = 1;
    } else if (!client.WaitForName(at::kName, 30000) || (term = client.Terminal()).empty()) {
      std::fprintf(stderr, "karvex did not come up:\n%s\n", karvex.Stderr().c_str());
      status = 1;
    } else {
      // Something on the screen, so that Buffer carries a screen's worth of text.
      client.Call(term, at::kTerminal, "OpenComm", nullptr, nullptr);
      std::string page;
      for (int r = 0; r < 24; r++) page += "Line " + std::to_string(r) + " of a host screen with some text on it\r\n";
      peer.Write(page);
      client.Pump(500);
      const int n = 2000;
      std::function<bool()> echoOnce = [&] {
        return echoClient.Call("/", kEchoName, "Echo", nullptr, "s", "Rows").empty();
      };
      std::function<bool()> getOnce = [&] {
        sd_bus_message* r = nullptr;
        bool ok = client.Call(term, at::kProps, "Get", &r, "ss", at::kTerminal, "Rows").empty();
        sd_bus_message_unref(r);
        return ok;
      };
      // Late bound: Rows is member 35, read with a property get.
      std::function<bool()> invokeOnce = [&] {
        sd_bus_message* r = nullptr;
        bool ok = client.Call(term, at::kDispatch, "Invoke", &r, "iqav", 35, 2, 0).empty();
        sd_bus_message_unref(r);
        return ok;
      };
      std::function<bool()> bufferOnce = [&] {
        sd_bus_message* r = nullptr;
        bool ok = client.Call(term, at::kTerminal, "Buffer", &r, nullptr).empty();
        sd_bus_message_unref(r);
        return ok;
      };
      // Rounds in turn, the best of each: the machine is shared.
      double echo = 0, get = 0, invoke = 0, buffer = 0;
      for (int round = 0; round < 3; round++) {
        echo = std::max(echo, Rate("Echo (ceiling)", n, echoOnce));
        get = std::max(get, Rate("Get Terminal.Rows (forwarded)", n, getOnce));
        invoke = std::max(invoke, Rate("Invoke Rows (late bound)", n, invokeOnce));
        buffer = std::max(buffer, Rate("Terminal.Buffer() (2 KB screen)", n, bufferOnce));
      }
      std::printf("best: Echo %.0f/s, Get %.0f/s, Invoke %.0f/s, Buffer %.0f/s\n", echo, get, invoke, buffer);
      if (echo > 0) {
        std::printf("Get/Echo    %.2f\n", get / echo);
        std::printf("Invoke/Echo %.2f\n", invoke / echo);
        std::printf("Buffer/Echo %.2f\n", buffer / echo);
      }
      client.Call(at::kDocPath, "org.tarnwick.Document", "Exit", nullptr, nullptr);
      karvex.Wait(5000);
    }
  }
  at::RemoveDir(winDir);
  kill(echoServer, SIGTERM);
  waitpid(echoServer, nullptr, 0);
  return status;
}
