/*
 * File, process and clock helpers for the tests, plus a generator of profile images. MakeApps
 * yields repeatable content and BuildIni lays it out as bytes, which WriteFile puts on disk and
 * ReadFile fetches back for comparison. Spawn hands back a running child for the caller to kill
 * and reap through WaitFor, while Run does start, output capture and wait in one call. Nothing is
 * shared between calls; failures come back as return values.
 */
#include "relutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace rel {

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

// Replaces the content in place. Mode 0644 applies only when the file is created, so an existing
// one keeps its permissions.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can still report a write error that was held back, so it decides the result.
  return close(fd) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  }
  closedir(d);
  // readdir gives no fixed order; sorting makes results repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Stores v low byte first over four bytes that must already exist: 20 becomes 14 00 00 00 in hex.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

// Appends records in order and patches links once their targets' offsets are known. App "A" with
// key "K" and value "xy": header 0, app record 20, its name 40, key record 42, key name 66, value
// 68, total size 70.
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
    // Name lengths count the closing NUL and must fit 16 bits.
    uint16_t nameLen = static_cast<uint16_t>(app.name.size() + 1);
    Put16(b, rec + 12, nameLen);
    Put16(b, rec + 14, nameLen);
    Put32(b, rec + 16, static_cast<uint32_t>(b.size()));
    b.append(app.name);
    b.push_back('\0');
    size_t prevKey = 0;
    for (const GenKey& key : app.keys) {
      size_t krec = b.size();
      // The first key is linked from its application record, later ones from the key before; the
      // last link stays 0.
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
      // Values get no NUL, and their length must not exceed 65535.
      uint16_t dataLen = static_cast<uint16_t>(key.value.size());
      Put16(b, krec + 16, dataLen);
      Put16(b, krec + 18, dataLen);
      Put32(b, krec + 20, static_cast<uint32_t>(b.size()));
      b.append(key.value);
    }
  }
  Put32(b, 8, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<GenApp> MakeApps(int apps, int keys, size_t valueSize, unsigned salt) {
  std::vector<GenApp> out;
  for (int a = 0; a < apps; ++a) {
    GenApp app{"App" + std::to_string(a), {}};
    for (int k = 0; k < keys; ++k) {
      Bytes v(valueSize, '\0');
      // Equal arguments give equal bytes, so a test can compare against its own list later.
      unsigned x = salt * 2654435761u + static_cast<unsigned>(a * 7919 + k * 104729 + 1);
      for (size_t i = 0; i < valueSize; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because this generator's low bits repeat after short cycles.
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
  // _exit keeps the forked child from running the parent's exit handlers or flushing its copied
  // stdio buffers.
  _exit(127);
}

// Returns the raw wait status, to be read with WIFEXITED and the like, or -1 on timeout or error.
int WaitFor(pid_t pid, int timeoutMs) {
  long long deadline = NowUs() + static_cast<long long>(timeoutMs) * 1000;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (NowUs() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so no zombie stays.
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
    // While the parent holds a write end, the read loop would never see end of file.
    close(pipefd[1]);
    out->clear();
    char buf[65536];
    // Drained before waiting, since a child blocked on a full pipe could not exit.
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
  // Death by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

long long NowUs() {
  struct timespec ts;
  // Monotonic, so clock adjustments cannot distort deadlines; only differences between two
  // readings mean anything.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace rel
