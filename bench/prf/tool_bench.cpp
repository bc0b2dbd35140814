// talverin-prf as whole processes, each beside the plain C program that
// does only the file work it cannot avoid (plainio.c): list beside reading
// the file, a one-key set beside an atomic write of a file of the profile's
// size, load beside streaming the text into a file atomically. Every
// iteration runs the tool and its baseline in turn; the counters are the
// medians of each one's time and of their ratio, which a machine whose load
// changes during the run disturbs least, and the tool's peak memory over
// the file's size.
//
// The profiles (genprofile.h): the generated busy profile at about 3 MB
// (shape 0) and 30 MB (shape 1), and the one of many small keys (shape 2,
// about 38 MB).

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
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/prf/genprofile.h"
#include "platform/prf/inifile.h"
#include "platform/prf/initext.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && ok;
}

const char* const kShapeNames[] = {"busy 3 MB", "busy 30 MB", "small keys 38 MB"};

// One shape's files: the profile, a copy with every value changed (what a
// load replaces), the profile's text, and the names of a key in its middle.
struct Shape {
  std::string profile, other, text;
  std::string app, key;
  size_t size = 0;
};

struct Scratch {
  tvtest::Sandbox sandbox;
  const std::string& dir = sandbox.path();
  std::map<int, Shape> shapes;
  Scratch() {
    // The backups of every process's first write go here.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  }
  const Shape& Get(int shape) {
    auto it = shapes.find(shape);
    if (it != shapes.end()) return it->second;
    Shape s;
    std::string bytes = shape == 2 ? GenerateSmallKeysProfile() : GenerateProfile(shape ? 10 : 1);
    std::string base = dir + "/S" + std::to_string(shape);
    s.size = bytes.size();
    s.profile = base + ".INI";
    s.other = base + "-other.INI";
    s.text = base + ".txt";
    IniFile f;
    IniParseReport report;
    IniParse(bytes, &f, &report);
    const IniApp& middle = f.apps[f.apps.size() / 2];
    s.app = std::string(IniText(f, middle.name));
    s.key = std::string(IniText(f, middle.keys[middle.keys.size() / 2].name));
    WriteFile(s.profile, bytes);
    WriteFile(s.text, IniDumpText(f));
    for (IniApp& app : f.apps)
      for (IniKey& key : app.keys)
        if (key.value.len) f.arena[key.value.off] ^= 1;
    std::string other;
    IniSerialize(f, &other);
    WriteFile(s.other, other);
    return shapes[shape] = s;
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

std::string Plain() {
  return std::string(TALVERIN_BINARY_DIR) + "/bench/prf/plainio";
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

// One process of a benchmark: its name in the counters, its arguments and
// its standard input.
struct Proc {
  std::string name;
  std::vector<std::string> args;
  std::string in = "/dev/null";
};

// Runs the task and each baseline in turn, once each per iteration (after
// before, when given), and reports the medians of each one's time and of
// the task's ratio to each (the first as "ratio", the others as
// "ratio_to_NAME"), and the task's peak memory over the file's size.
void RunBeside(benchmark::State& state, size_t fileSize, const std::function<void()>& before,
               const Proc& task, const std::vector<Proc>& baselines) {
  std::vector<double> times;
  std::vector<std::vector<double>> base(baselines.size()), ratio(baselines.size());
  double peak = 0;
  for (auto _ : state) {
    if (before) before();
    Ran t = Run(task.args, task.in);
    std::vector<Ran> b;
    for (const Proc& p : baselines) b.push_back(Run(p.args, p.in));
    bool ok = t.ok;
    for (const Ran& r : b) ok = ok && r.ok;
    if (!ok) {
      state.SkipWithError("a process failed");
      break;
    }
    state.SetIterationTime(t.seconds);
    times.push_back(t.seconds);
    for (size_t i = 0; i < b.size(); ++i) {
      base[i].push_back(b[i].seconds);
      ratio[i].push_back(t.seconds / b[i].seconds);
    }
    peak = std::max(peak, double(t.peakKb) * 1024 / double(fileSize));
  }
  state.counters["task_ms"] = 1000 * Median(times);
  for (size_t i = 0; i < baselines.size(); ++i) {
    state.counters[baselines[i].name + "_ms"] = 1000 * Median(base[i]);
    state.counters[i == 0 ? std::string("ratio") : "ratio_to_" + baselines[i].name] =
        Median(ratio[i]);
  }
  state.counters["peak_over_file"] = peak;
}

// talverin-prf FILE list beside reading the file.
void BM_ToolList(benchmark::State& state) {
  const int shape = int(state.range(0));
  const Shape& s = TheScratch().Get(shape);
  RunBeside(state, s.size, nullptr, {"task", {Tool(), s.profile, "list"}},
            {{"c_read", {Plain(), "read", s.profile}}});
  state.SetLabel(kShapeNames[shape]);
}

// A one-key set (range 1: with backups, else TALVERIN_BACKUPS=off) beside
// an atomic write of a file of the profile's size (ratio), and beside the
// least a change of the file must do, reading it and writing its bytes
// back atomically (ratio_to_c_read_write).
void BM_ToolSetOneKey(benchmark::State& state) {
  const int shape = int(state.range(0));
  const bool backups = state.range(1) != 0;
  const Shape& s = TheScratch().Get(shape);
  std::string plainTarget = TheScratch().dir + "/plain.INI";
  std::string value = TheScratch().dir + "/value";
  if (!backups) setenv("TALVERIN_BACKUPS", "off", 1);
  unsigned i = 0;
  RunBeside(state, s.size, [&] { WriteFile(value, std::string(200, char('a' + i++ % 26))); },
            {"task", {Tool(), s.profile, "set", s.app, s.key}, value},
            {{"c_atomic_write", {Plain(), "write", plainTarget, std::to_string(s.size)}},
             {"c_read_write", {Plain(), "rewrite", s.profile, plainTarget}}});
  unsetenv("TALVERIN_BACKUPS");
  state.SetLabel(std::string(kShapeNames[shape]) + (backups ? ", backups on" : ", backups off"));
}

// talverin-prf load of the shape's text, into a file that is not there
// (range 1 = 0) or over a profile of the same size with other values (1),
// beside streaming the text into a new file atomically.
void BM_ToolLoad(benchmark::State& state) {
  const int shape = int(state.range(0));
  const bool over = state.range(1) != 0;
  const Shape& s = TheScratch().Get(shape);
  std::string target = TheScratch().dir + "/load.INI";
  std::string plainTarget = TheScratch().dir + "/load.txt";
  std::string other;
  {
    FILE* in = fopen(s.other.c_str(), "rb");
    other.resize(s.size);
    other.resize(fread(other.data(), 1, other.size(), in));
    fclose(in);
  }
  RunBeside(state, s.size,
            [&] {
              unlink(target.c_str());
              unlink(plainTarget.c_str());
              if (over) WriteFile(target, other);
            },
            {"task", {Tool(), target, "load"}, s.text},
            {{"c_copy", {Plain(), "copy", plainTarget}, s.text}});
  state.SetLabel(std::string(kShapeNames[shape]) + (over ? ", over a profile" : ", new file"));
}

// talverin-prf dump, streamed from the store's copy, beside reading the
// file.
void BM_ToolDump(benchmark::State& state) {
  const int shape = int(state.range(0));
  const Shape& s = TheScratch().Get(shape);
  RunBeside(state, s.size, nullptr, {"task", {Tool(), s.profile, "dump"}},
            {{"c_read", {Plain(), "read", s.profile}}});
  state.SetLabel(kShapeNames[shape]);
}

void Whole(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ToolList)->Apply(Whole)->Arg(0)->Arg(1)->Arg(2)->Iterations(15);
BENCHMARK(BM_ToolSetOneKey)
    ->Apply(Whole)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Iterations(9);
BENCHMARK(BM_ToolLoad)
    ->Apply(Whole)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Iterations(7);
BENCHMARK(BM_ToolDump)->Apply(Whole)->Arg(0)->Arg(1)->Arg(2)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && strcmp(argv[1], "--measured") == 0) return Measured(argv + 2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [shape, s] : TheScratch().shapes)
    printf("shape %d (%s): profile of %zu bytes\n", shape, kShapeNames[shape], s.size);
  benchmark::Shutdown();
  return 0;
}
