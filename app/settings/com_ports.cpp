// The COM ports on offer: COM1 to COM4, every COMn that win.ini maps, and the
// serial devices nobody mapped yet, which get the next free numbers in win.ini
// under their stable by-id names so that a number stays with its adapter.
#include "app/settings/com_ports.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "platform/comm/comm.h"

namespace {

constexpr int kFirstPorts = 4;   // always listed, as the original dialog did
constexpr int kMaxPort = 99;

std::string Real(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string Base(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The product name sysfs gives a tty's USB device, or "".
std::string Product(const std::string& sys, const std::string& tty) {
  std::string device = Real(sys + "/class/tty/" + tty + "/device");
  for (std::string at = device; at.size() > sys.size(); at = at.substr(0, at.find_last_of('/'))) {
    std::string p = FirstLine(at + "/product");
    if (!p.empty()) return p;
  }
  return "";
}

// Why the user cannot open the device, or "".
std::string Problem(const std::string& device) {
  struct stat st;
  if (stat(device.c_str(), &st) != 0) return "no such device (" + device + ")";
  if (access(device.c_str(), R_OK | W_OK) == 0) return "";
  std::string group;
  if (struct group* g = getgrgid(st.st_gid)) group = g->gr_name;
  bool member = getegid() == st.st_gid;
  std::vector<gid_t> groups(size_t(std::max(0, getgroups(0, nullptr))));
  if (!groups.empty()) groups.resize(size_t(std::max(0, getgroups(int(groups.size()), groups.data()))));
  member = member || std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
  if (!group.empty() && !member && (st.st_mode & S_IRWXG) == (S_IRGRP | S_IWGRP))
    return "you are not in the group '" + group + "' that may use " + device;
  return "no permission to open " + device;
}

// "tcp:HOST:PORT" and "rfc2217:HOST:PORT": how a network mapping is shown
// ("lab-box:7001 (RFC 2217)"), or "" for a mapping that is none.
std::string NetworkLabel(const std::string& target) {
  for (auto [prefix, kind] : {std::pair{"tcp:", " (TCP)"}, std::pair{"rfc2217:", " (RFC 2217)"}})
    if (target.rfind(prefix, 0) == 0) return target.substr(std::strlen(prefix)) + kind;
  return "";
}

std::string Mapping(int n) {
  char value[1024] = "";
  GetProfileString("ports", ("COM" + std::to_string(n)).c_str(), "", value, sizeof value);
  std::string v = value;
  return v;
}

// "COMn" keys of [ports] in win.ini, as numbers.
std::set<int> MappedNumbers() {
  std::set<int> numbers;
  std::vector<char> keys(8192);
  uint32_t n = GetProfileString("ports", nullptr, "", keys.data(), uint32_t(keys.size()));
  for (size_t at = 0; at < n;) {
    std::string key(keys.data() + at);
    at += key.size() + 1;
    if (key.size() < 4 || strncasecmp(key.c_str(), "COM", 3) != 0) continue;
    if (key.find_first_not_of("0123456789", 3) != std::string::npos || key[3] == '0') continue;
    int v = std::atoi(key.c_str() + 3);
    if (v >= 1 && v <= kMaxPort) numbers.insert(v);
  }
  return numbers;
}

}   // namespace

std::vector<CommPortChoice> ListCommPortsUnder(const std::string& dev, const std::string& sys, bool mapNewDevices) {
  std::set<int> numbers = MappedNumbers();
  for (int n = 1; n <= kFirstPorts; n++) numbers.insert(n);
  std::set<std::string> taken;   // real paths of the devices a number stands for
  auto target = [&](int n) {
    std::string m = Mapping(n);
    return m.empty() ? dev + "/ttyS" + std::to_string(n - 1) : m;
  };
  for (int n : numbers)
    if (std::string t = target(n); t.rfind("pty:", 0) != 0 && t.rfind("sim:", 0) != 0 && NetworkLabel(t).empty())
      if (std::string r = Real(t); !r.empty()) taken.insert(r);

  if (mapNewDevices) {
    // Stable names first, so that an adapter with one is mapped by it.
    std::vector<std::string> found;
    for (const std::string& id : Names(dev + "/serial/by-id")) found.push_back(dev + "/serial/by-id/" + id);
    for (const std::string& name : Names(dev))
      if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) found.push_back(dev + "/" + name);
    for (const std::string& path : found) {
      std::string r = Real(path);
      if (r.empty() || taken.count(r)) continue;
      int n = kFirstPorts + 1;
      while (numbers.count(n)) n++;
      if (n > kMaxPort) break;
      if (!WritePrivateProfileString("ports", ("COM" + std::to_string(n)).c_str(), path.c_str(), "win.ini")) break;
      numbers.insert(n);
      taken.insert(r);
    }
  }

  std::vector<CommPortChoice> out;
  for (int n : numbers) {
    CommPortChoice c;
    c.number = n;
    std::string t = target(n);
    c.label = "COM " + std::to_string(n);
    if (t.rfind("pty:", 0) == 0 || t.rfind("sim:", 0) == 0) {
      c.label += "  " + t;
    } else if (std::string net = NetworkLabel(t); !net.empty()) {
      // Nothing to look at before connecting: the reason is the last opening's.
      c.label += "  " + net;
      c.problem = CommOpenProblem(n);
    } else {
      std::string r = Real(t);
      c.device = r.empty() ? t : r;
      std::string tty = Base(c.device);
      // Named as under /dev: ttyUSB0, pts/7.
      std::string shown = c.device.rfind(dev + "/", 0) == 0 ? c.device.substr(dev.size() + 1) : c.device;
      c.label += "  " + shown;
      if (std::string p = Product(sys, tty); !p.empty()) c.label += "  " + p;
      c.problem = Problem(c.device);
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<CommPortChoice> ListCommPorts(bool mapNewDevices) {
  return ListCommPortsUnder("/dev", "/sys", mapNewDevices);
}

int CommPortForDevice(const std::string& device) {
  const std::string dev = "/dev";
  std::string real = Real(device);
  if (real.empty()) return 0;
  std::set<int> numbers = MappedNumbers();
  for (int n = 1; n <= kFirstPorts; n++) numbers.insert(n);
  for (int n : numbers) {
    std::string m = Mapping(n);
    std::string t = m.empty() ? dev + "/ttyS" + std::to_string(n - 1) : m;
    if (t.rfind("pty:", 0) != 0 && t.rfind("sim:", 0) != 0 && Real(t) == real) return n;
  }
  std::string name = device;
  for (const std::string& id : Names(dev + "/serial/by-id"))
    if (Real(dev + "/serial/by-id/" + id) == real) name = dev + "/serial/by-id/" + id;
  int n = kFirstPorts + 1;
  while (numbers.count(n)) n++;
  if (n > kMaxPort) return 0;
  if (!WritePrivateProfileString("ports", ("COM" + std::to_string(n)).c_str(), name.c_str(), "win.ini")) return 0;
  return n;
}
