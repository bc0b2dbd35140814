/*
 * Builds and reads OS/2 profile images in memory and drives child processes. BuildIni lays GenApp
 * data out as chained records, and ParseIni walks such chains back into GenApp, where FindValue
 * looks a value up. Spawn hands back a running child that its caller must reap, for instance with
 * WaitFor, while KillAtStep and Run start and reap their own. The deadlines are measured with
 * NowUs, whose clock does not jump when the system time is set.
 */
#include "tests/reliability/relutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rel {

// When open fails, *out keeps its old content; when a later read fails, it holds the bytes
// gathered so far. Only a true result makes it usable.
bool ReadFile(const std::string& path, Bytes* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure too, or the loop would never advance. The
    // file has been truncated by then and stays partly written.
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a late write error only at close, so its result decides too.
  return close(fd) == 0;
}

// A folder that cannot be opened gives the same empty list as an empty one. The sort is needed
// because readdir promises no order.
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Overwrites four bytes in place, lowest first: 0x12345678 becomes 78 56 34 12. The bytes must
// exist already, so BuildIni appends a zeroed record before filling it.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

// Offsets count from the start of the file. With one application App0 and one key Key0, the
// application record is at 20, its name at 40, the key record at 45 (40 + 4 letters + NUL), the
// key's name at 69 and its data at 74. Lengths are stored in 16 bits, so a value must stay below
// 65536 bytes and a name below 65535.
Bytes BuildIni(const std::vector<GenApp>& apps) {
  Bytes b(20, '\0');
  Put32(b, 0, 0xFFFFFFFFu);
  Put32(b, 4, apps.empty() ? 0 : 20);
  size_t prevApp = 0;  // offset of the previous application record, 0: none
  for (const GenApp& app : apps) {
    size_t rec = b.size();
    if (prevApp) Put32(b, prevApp, static_cast<uint32_t>(rec));
    prevApp = rec;
    b.append(20, '\0');
    uint16_t nameLen = static_cast<uint16_t>(app.name.size() + 1);
    Put16(b, rec + 12, nameLen);
    Put16(b, rec + 14, nameLen);
    Put32(b, rec + 16, static_cast<uint32_t>(b.size()));
    b.append(app.name);
    b.push_back('\0');
    size_t prevKey = 0;
    for (const GenKey& key : app.keys) {
      size_t krec = b.size();
      // The first key hangs from the application's record at +4, a later one from the first field
      // of the key before it. The last record keeps the zero it was created with, which is what
      // ends the walk in ParseIni.
      if (prevKey)
        Put32(b, prevKey, static_cast<uint32_t>(krec));
      else
        Put32(b, rec + 4, static_cast<uint32_t>(krec));
      prevKey = krec;
      b.append(24, '\0');
      uint16_t keyLen = static_cast<uint16_t>(key.name.size() + 1);
      Put16(b, krec + 8, keyLen);
      Put16(b, krec + 10, keyLen);
      Put32(b, krec + 12, static_cast<uint32_t>(b.size()));
      b.append(key.name);
      b.push_back('\0');
      uint16_t dataLen = static_cast<uint16_t>(key.value.size());
      Put16(b, krec + 16, dataLen);
      Put16(b, krec + 18, dataLen);
      Put32(b, krec + 20, static_cast<uint32_t>(b.size()));
      b.append(key.value);
    }
  }
  // The total size is known only now, so this header field is filled last.
  Put32(b, 8, static_cast<uint32_t>(b.size()));
  return b;
}

// The same arguments give the same bytes on each run, so a test can rebuild the expected content
// instead of storing it. The top byte of x is used because the low bits of such a generator repeat
// quickly. With salt 0, the first key of the first application starts from x = 1, and its first
// byte is 1103527590 >> 24 = 65.
std::vector<GenApp> MakeApps(int apps, int keys, size_t valueSize, unsigned salt) {
  std::vector<GenApp> out;
  for (int a = 0; a < apps; ++a) {
    GenApp app{"App" + std::to_string(a), {}};
    for (int k = 0; k < keys; ++k) {
      Bytes v(valueSize, '\0');
      unsigned x = salt * 2654435761u + static_cast<unsigned>(a * 7919 + k * 104729 + 1);
      for (size_t i = 0; i < valueSize; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<char>(x >> 24);
      }
      app.keys.push_back({"Key" + std::to_string(k), v});
    }
    out.push_back(app);
  }
  return out;
}

std::string PrfTool() {
  return std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-prf";
}

// The child leaves by _exit, so it neither flushes stdio buffers copied from the parent nor runs
// the parent's exit handlers. Code 126 means standard input could not be opened and 127 that execv
// failed; both reach the parent only through the wait status.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdinPath, bool keepOutput) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
  if (in < 0) _exit(126);
  dup2(in, 0);
  if (!keepOutput) {
    int nul = open("/dev/null", O_WRONLY);
    dup2(nul, 1);
    dup2(nul, 2);
  }
  execv(args[0], args.data());
  _exit(127);
}

bool KillAtStep(const std::vector<std::string>& argv, const std::string& stdinPath, int n,
                int* status) {
  // The child inherits the variable at fork, so it is set just before Spawn and removed right
  // after, and children started later do not stop as well.
  setenv("TALVERIN_TEST_STOP_AT_STEP", std::to_string(n).c_str(), 1);
  pid_t pid = Spawn(argv, stdinPath);
  unsetenv("TALVERIN_TEST_STOP_AT_STEP");
  *status = -1;
  if (pid < 0) return false;
  long long deadline = NowUs() + 120LL * 1000000;
  for (;;) {
    int st = 0;
    // WUNTRACED makes waitpid report a child that has stopped, not just one that has ended.
    // SIGKILL works on a stopped process, and the second waitpid then reaps it.
    pid_t r = waitpid(pid, &st, WNOHANG | WUNTRACED);
    if (r == pid && WIFSTOPPED(st)) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      *status = st;
      return true;
    }
    if (r == pid) {
      *status = st;
      return false;
    }
    if (NowUs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return false;
    }
    struct timespec ts = {0, 200000};
    nanosleep(&ts, nullptr);
  }
}

// A failing waitpid, such as for a pid already reaped, gives -1 just like a timeout. After the
// kill the child is still waited for, so no zombie stays behind.
int WaitFor(pid_t pid, int timeoutMs) {
  long long deadline = NowUs() + static_cast<long long>(timeoutMs) * 1000;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (NowUs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    struct timespec ts = {0, 200000};
    nanosleep(&ts, nullptr);
  }
}

int Run(const std::vector<std::string>& argv, const std::string& stdinPath, Bytes* out,
        int timeoutMs) {
  int pipefd[2] = {-1, -1};
  // O_CLOEXEC closes both pipe ends in the child at execv. The copy that dup2 puts on descriptor 1
  // does not inherit the flag and stays open.
  if (out && pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, 0);
    int nul = open("/dev/null", O_WRONLY);
    dup2(out ? pipefd[1] : nul, 1);
    dup2(nul, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  if (out) {
    // While the parent held its own write end, read would never see the end of the output. The
    // pipe is drained before waiting, since a child blocked on a full pipe could not exit.
    close(pipefd[1]);
    out->clear();
    char buf[65536];
    for (;;) {
      ssize_t n = read(pipefd[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out->append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
  }
  int status = WaitFor(pid, timeoutMs);
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

long long NowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace rel

namespace rel {

namespace {

bool U16(const Bytes& b, size_t at, unsigned* v) {
  if (at + 2 > b.size()) return false;
  *v = unsigned((unsigned char)b[at]) | unsigned((unsigned char)b[at + 1]) << 8;
  return true;
}

bool U32(const Bytes& b, size_t at, unsigned long* v) {
  if (at + 4 > b.size()) return false;
  *v = 0;
  // Starts at the highest byte and shifts down to the lowest. The cast keeps a byte such as 0xFF
  // from being sign-extended where char is signed.
  for (int i = 3; i >= 0; --i) *v = *v << 8 | (unsigned char)b[at + size_t(i)];
  return true;
}

// A name of len bytes (its NUL counted) at off, without the NUL.
bool Name(const Bytes& b, unsigned long off, unsigned len, std::string* out) {
  // A length of 1 is just the NUL and gives an empty name. Length 0 is refused first, as it has no
  // last byte to test.
  if (len == 0 || off + len > b.size() || b[off + len - 1] != '\0') return false;
  out->assign(b, off, len - 1);
  return true;
}

// Appends, unlike the three-argument Put16 above, which overwrites at an offset.
void Put16(Bytes& b, unsigned v) {
  b.push_back(char(v & 0xFF));
  b.push_back(char(v >> 8));
}

}  // namespace

bool ParseIni(const Bytes& b, std::vector<GenApp>* out) {
  out->clear();
  unsigned long at = 0;
  if (!U32(b, 4, &at)) return false;
  // Counts application and key records together. A record takes at least 20 bytes, so a 100-byte
  // file can hold no more than 5, and a chain that loops soon passes that limit and is refused.
  size_t records = 0;
  while (at != 0) {
    unsigned long next, firstKey, nameOff;
    unsigned nameLen;
    GenApp app;
    if (++records > b.size() / 20 || !U32(b, at, &next) || !U32(b, at + 4, &firstKey) ||
        !U16(b, at + 12, &nameLen) || !U32(b, at + 16, &nameOff) ||
        !Name(b, nameOff, nameLen, &app.name))
      return false;
    for (unsigned long k = firstKey; k != 0;) {
      unsigned long knext, kNameOff, dataOff;
      unsigned kNameLen, dataLen;
      GenKey key;
      if (++records > b.size() / 20 || !U32(b, k, &knext) || !U16(b, k + 8, &kNameLen) ||
          !U32(b, k + 12, &kNameOff) || !U16(b, k + 16, &dataLen) || !U32(b, k + 20, &dataOff) ||
          !Name(b, kNameOff, kNameLen, &key.name) || dataOff + dataLen > b.size())
        return false;
      key.value.assign(b, dataOff, dataLen);
      app.keys.push_back(key);
      k = knext;
    }
    out->push_back(app);
    at = next;
  }
  return true;
}

// Names must match exactly, case included. If an application name occurs twice, the search goes on
// into the second when the first lacks the key. *value is untouched when nothing is found.
bool FindValue(const std::vector<GenApp>& apps, const std::string& app, const std::string& key,
               Bytes* value) {
  for (const GenApp& a : apps) {
    if (a.name != app) continue;
    for (const GenKey& k : a.keys) {
      if (k.name != key) continue;
      *value = k.value;
      return true;
    }
  }
  return false;
}

std::vector<long> AssocHandles(const Bytes& value) {
  std::vector<long> out;
  for (size_t at = 0; at < value.size();) {
    size_t nul = value.find('\0', at);
    if (nul == std::string::npos) nul = value.size();
    long h = std::strtol(value.substr(at, nul - at).c_str(), nullptr, 10);
    // Text that is no number also reads as 0, so the lone NUL that AssocValue writes for an empty
    // list comes back as an empty list.
    if (h == 0) break;
    out.push_back(h);
    at = nul + 1;
  }
  return out;
}

Bytes AssocValue(const std::vector<long>& handles) {
  Bytes v;
  for (long h : handles) v += std::to_string(h) + '\0';
  return v.empty() ? Bytes(1, '\0') : v;
}

Bytes ProgramRecord(const std::string& title) {
  Bytes items;
  Put16(items, 1);
  Put16(items, 1);
  Put16(items, unsigned(title.size() + 1));
  items += title;
  items.push_back('\0');
  Bytes body = std::string("WPProgram") + '\0' + Bytes(16, '\0');
  Put16(body, 0);
  Put16(body, unsigned(items.size()));
  body += std::string("WPAbstract") + '\0' + items;
  Bytes rec;
  // The length counts its own four bytes. For the title "Ed", items is 9 bytes and body 10 + 16 +
  // 2 + 2 + 11 + 9 = 50, so the field holds 54, the size of the whole record.
  unsigned long len = 4 + body.size();
  for (int i = 0; i < 4; ++i) rec.push_back(char((len >> (8 * i)) & 0xFF));
  return rec + body;
}

// Works in two passes, because a node may come before its parent in the table. The first four
// bytes are skipped unread, and *out is left alone when a record is refused.
bool HandlesPaths(const Bytes& t, std::vector<std::pair<unsigned, std::string>>* out) {
  struct Node {
    unsigned parent;
    std::string name;
  };
  std::vector<std::pair<unsigned, Node>> nodes;
  size_t at = 4;
  while (at < t.size()) {
    if (t.compare(at, 4, "DRIV") == 0) {
      size_t nul = t.find('\0', at + 20);
      if (at + 20 > t.size() || nul == std::string::npos) return false;
      at = nul + 1;
    } else if (t.compare(at, 4, "NODE") == 0) {
      unsigned id, parent, len;
      if (!U16(t, at + 6, &id) || !U16(t, at + 8, &parent) || !U16(t, at + 30, &len) ||
          at + 32 + len + 1 > t.size())
        return false;
      nodes.push_back({id, Node{parent, t.substr(at + 32, len)}});
      // The length at +30 leaves out the NUL, hence the extra 1: a node named "OS2" takes 32 + 3 +
      // 1 = 36 bytes.
      at += 32 + len + 1;
    } else {
      return false;
    }
  }
  out->clear();
  for (const auto& [id, node] : nodes) {
    std::string path = node.name;
    unsigned up = node.parent;
    // Parent 0 ends the climb, and an unknown parent leaves the path as far as it got. No chain
    // without a loop has more steps than there are nodes, so the count stops parents that form a
    // circle.
    for (size_t steps = 0; up != 0 && steps < nodes.size(); ++steps) {
      auto it =
          std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.first == up; });
      if (it == nodes.end()) break;
      path = it->second.name + "\\" + path;
      up = it->second.parent;
    }
    out->push_back({id, path});
  }
  return true;
}

}  // namespace rel
