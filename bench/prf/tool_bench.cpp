// talverin-prf as whole processes on generated profiles of about 3 MB
// (argument 1) and 30 MB (argument 10), each beside what it cannot beat:
// load and dump with their peak memory over the file's size, and a one-key
// set against a process that only writes, flushes and renames a file of
// that size and flushes its folder. Every run is paired with its baseline
// in turn, and the counters are medians, which a machine whose load changes
// during the run disturbs least.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/prf/genprofile.h"
#include "prf/inifile.h"
#include "prf/initext.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && ok;
}

// One scale's files: the profile, a copy with every value changed (what a
// load replaces), and the profile's text.
struct Scale {
  std::string profile, other, text;
  size_t size = 0;
};

struct Scratch {
  tvtest::Sandbox sandbox;
  const std::string& dir = sandbox.path();
  std::map<int, Scale> scales;
  Scratch() {
    // The backups of every process's first write go here.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  }
  const Scale& Get(int scale) {
    auto it = scales.find(scale);
    if (it != scales.end()) return it->second;
    Scale s;
    std::string bytes = GenerateProfile(scale);
    s.size = bytes.size();
    s.profile = dir + "/P" + std::to_string(scale) + ".INI";
    s.other = dir + "/O" + std::to_string(scale) + ".INI";
    s.text = dir + "/P" + std::to_string(scale) + ".txt";
    IniFile f;
    IniParseReport report;
    IniParse(bytes, &f, &report);
    WriteFile(s.profile, bytes);
    WriteFile(s.text, IniDumpText(f));
    for (IniApp& app : f.apps)
      for (IniKey& key : app.keys)
        if (key.value.len) f.arena[key.value.off] ^= 1;
    std::string other;
    IniSerialize(f, &other);
    WriteFile(s.other, other);
    return scales[scale] = s;
  }
};

Scratch& TheScratch() {
  static Scratch s;
  return s;
}

// TALVERIN_PRF_TOOL names another build to measure beside this one.
std::string Tool() {
  const char* other = getenv("TALVERIN_PRF_TOOL");
  return other && *other ? other : std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-prf";
}

std::string Self() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

struct Ran {
  bool ok = false;
  double seconds = 0;
  long peakKb = 0;
};

// The measuring process (--measured IN PROGRAM ARGS...): runs the program
// with standard input from IN and its output thrown away, and writes its
// time and peak resident memory to fd 3. A process of its own, since a
// child started straight from the benchmark counts the benchmark's memory
// as its own peak (the memory it shared until it ran the program).
int Measured(char** argv) {
  int in = open(argv[0], O_RDONLY);
  int out = open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0) return 1;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage ru = {};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return 1;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  dprintf(3, "%ld %.9f\n", ru.ru_maxrss, seconds);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Runs args to its end through the measuring process.
Ran Run(const std::vector<std::string>& args, const std::string& in = "/dev/null") {
  std::string self = Self();
  std::vector<std::string> all = {self, "--measured", in};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  Ran r;
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  pid_t pid;
  int status = 0;
  bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char report[128] = {};
  ssize_t n = ran ? read(fds[0], report, sizeof report - 1) : -1;
  close(fds[0]);
  if (ran && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      n > 0 && sscanf(report, "%ld %lf", &r.peakKb, &r.seconds) == 2)
    r.ok = true;
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The baseline process: size bytes (not zero, so that every page is
// written) to a new file in dir, flushed, renamed over target, the folder
// flushed.
int PlainWrite(const char* target, size_t size) {
  std::string bytes(size, 'p');
  std::string tmp = std::string(target) + ".plain";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return 1;
    done += size_t(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), target) != 0) return 1;
  std::string dir(target, strrchr(target, '/') - target);
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  return dirFd < 0 || fsync(dirFd) != 0 ? 1 : 0;
}

// talverin-prf load of the scale's text, into a file that is not there
// (range 1 = 0) or over a profile of the same size with other values (1).
void BM_ToolLoad(benchmark::State& state) {
  const Scale& s = TheScratch().Get(int(state.range(0)));
  const bool over = state.range(1) != 0;
  std::string target = TheScratch().dir + "/load.INI";
  std::string other;
  {
    FILE* in = fopen(s.other.c_str(), "rb");
    other.resize(s.size);
    other.resize(fread(other.data(), 1, other.size(), in));
    fclose(in);
  }
  std::vector<double> times, peaks;
  for (auto _ : state) {
    state.PauseTiming();
    unlink(target.c_str());
    if (over) WriteFile(target, other);
    state.ResumeTiming();
    Ran r = Run({Tool(), target, "load"}, s.text);
    if (!r.ok) {
      state.SkipWithError("load failed");
      break;
    }
    times.push_back(r.seconds);
    peaks.push_back(double(r.peakKb) * 1024 / double(s.size));
  }
  state.counters["seconds"] = Median(times);
  state.counters["peak_over_file"] =
      peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
  state.SetLabel(over ? "over a profile of that size" : "new file");
}

void BM_ToolDump(benchmark::State& state) {
  const Scale& s = TheScratch().Get(int(state.range(0)));
  std::vector<double> times, peaks;
  for (auto _ : state) {
    Ran r = Run({Tool(), s.profile, "dump"});
    if (!r.ok) {
      state.SkipWithError("dump failed");
      break;
    }
    times.push_back(r.seconds);
    peaks.push_back(double(r.peakKb) * 1024 / double(s.size));
  }
  state.counters["seconds"] = Median(times);
  state.counters["peak_over_file"] =
      peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
}

// A one-key set, in turn with the plain write of a file of the profile's
// size (ratio) and with talverin-prf list, which reads and parses the
// profile as every set must first (floor_ratio: list over the plain write).
void BM_ToolSetOneKey(benchmark::State& state) {
  const Scale& s = TheScratch().Get(int(state.range(0)));
  std::string plainTarget = TheScratch().dir + "/plain.INI";
  std::string value = TheScratch().dir + "/value";
  std::vector<double> set, plain, list, ratio, floorRatio;
  unsigned i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(value, std::string(200, char('a' + i++ % 26)));
    state.ResumeTiming();
    Ran r = Run({Tool(), s.profile, "set", "Application_60", "Key50"}, value);
    state.PauseTiming();
    Ran p = Run({Self(), "--plain-write", plainTarget, std::to_string(s.size)});
    Ran l = Run({Tool(), s.profile, "list", "Application_60"});
    state.ResumeTiming();
    if (!r.ok || !p.ok || !l.ok) {
      state.SkipWithError("a process failed");
      break;
    }
    set.push_back(r.seconds);
    plain.push_back(p.seconds);
    list.push_back(l.seconds);
    ratio.push_back(r.seconds / p.seconds);
    floorRatio.push_back(l.seconds / p.seconds);
  }
  state.counters["set_s"] = Median(set);
  state.counters["plain_s"] = Median(plain);
  state.counters["list_s"] = Median(list);
  state.counters["ratio"] = Median(ratio);
  state.counters["floor_ratio"] = Median(floorRatio);
}

BENCHMARK(BM_ToolLoad)
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ToolDump)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ToolSetOneKey)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "--measured") == 0) return Measured(argv + 2);
  if (argc == 4 && strcmp(argv[1], "--plain-write") == 0)
    return PlainWrite(argv[2], size_t(strtoull(argv[3], nullptr, 10)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [scale, s] : TheScratch().scales)
    printf("scale %d: profile of %zu bytes\n", scale, s.size);
  benchmark::Shutdown();
  return 0;
}
