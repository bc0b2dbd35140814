// The profile store on a generated 3 MB profile, each beside the plain file
// operation it cannot beat: opening it against reading its bytes (also at
// 30 MB and on a profile of many small keys), one key write against
// writing, flushing and renaming the same bytes, and a process's first
// write (which keeps a backup) against a later one. The ratios are printed
// at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/prf/genprofile.h"
#include "platform/os2.h"
#include "platform/prf/inifile.h"
#include "platform/prf/prfbackup.h"
#include "platform/prf/prftest.h"
#include "tests/support/sandbox.h"

namespace {

struct Scratch {
  tvtest::Sandbox sandbox;
  const std::string& dir = sandbox.path();
  std::string file;
  std::string bytes;
  Scratch() {
    file = dir + "/OS2.INI";
    // The backups of the first writes go here, not to the user's folder.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    bytes = GenerateProfile();
    FILE* out = fopen(file.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
  }
};

Scratch& TheScratch() {
  static Scratch s;
  return s;
}

// The profiles of the open benchmarks (genprofile.h), written on first use:
// 0 the busy 3 MB one above, 1 the busy one at 30 MB, 2 the one of many
// small keys.
const char* const kShapeNames[] = {"busy 3 MB", "busy 30 MB", "small keys 38 MB"};

const std::string& ShapeFile(int shape) {
  static std::map<int, std::string> files;
  Scratch& s = TheScratch();
  if (shape == 0) return s.file;
  std::string& file = files[shape];
  if (file.empty()) {
    file = s.dir + "/S" + std::to_string(shape) + ".INI";
    std::string bytes = shape == 2 ? GenerateSmallKeysProfile() : GenerateProfile(10);
    FILE* out = fopen(file.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
  }
  return file;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a task and its baselines in turn, once each per iteration; the
// counters are the medians of each and of the task's ratio to each, which a
// machine whose load changes during the run disturbs least. The
// iteration's time is the task's.
void Paired(benchmark::State& state, const std::function<void()>& task,
            const std::vector<std::pair<std::string, std::function<void()>>>& baselines) {
  std::vector<double> a;
  std::vector<std::vector<double>> b(baselines.size()), ratio(baselines.size());
  for (auto _ : state) {
    for (size_t i = 0; i < baselines.size(); ++i) b[i].push_back(Seconds(baselines[i].second));
    double t = Seconds(task);
    a.push_back(t);
    for (size_t i = 0; i < baselines.size(); ++i) ratio[i].push_back(t / b[i].back());
    state.SetIterationTime(t);
  }
  state.counters["task_us"] = 1e6 * Median(a);
  for (size_t i = 0; i < baselines.size(); ++i) {
    const std::string& name = baselines[i].first;
    state.counters[name + "_us"] = 1e6 * Median(b[i]);
    state.counters[i == 0 ? std::string("ratio") : "ratio_" + name] = Median(ratio[i]);
  }
}

// Reads the file whole into a buffer: as plain C does it (malloc, no bytes
// set before the read), or as plain C++ does (a string sized first, which
// sets them to zero).
void CRead(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY);
  struct stat st;
  fstat(fd, &st);
  size_t size = size_t(st.st_size), got = 0;
  char* b = static_cast<char*>(malloc(size));
  while (got < size) {
    ssize_t n = read(fd, b + got, size - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  benchmark::DoNotOptimize(b);
  free(b);
}

void PlainRead(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY);
  struct stat st;
  fstat(fd, &st);
  std::string b(size_t(st.st_size), '\0');
  size_t got = 0;
  while (got < b.size()) {
    ssize_t n = read(fd, b.data() + got, b.size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  benchmark::DoNotOptimize(b.data());
}

void BM_PlainRead(benchmark::State& state) {
  Scratch& s = TheScratch();
  for (auto _ : state) PlainRead(s.file);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}

void OpenAndClose(benchmark::State& state, const std::string& file) {
  HINI h = PrfOpenProfile(0, file.c_str());
  if (!h) state.SkipWithError("open failed");
  PrfCloseProfile(h);
}

void BM_OpenProfile(benchmark::State& state) {
  Scratch& s = TheScratch();
  for (auto _ : state) OpenAndClose(state, s.file);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.bytes.size()));
}

// Opening beside reading the same bytes, in turn: the C read is the
// baseline (ratio), the C++ one (a sized string) the one of the benchmark's
// first rounds (ratio_string_read).
void BM_OpenVsPlainRead(benchmark::State& state) {
  const int shape = int(state.range(0));
  const std::string& file = ShapeFile(shape);
  Paired(state, [&] { OpenAndClose(state, file); },
         {{"c_read", [&] { CRead(file); }}, {"string_read", [&] { PlainRead(file); }}});
  state.SetLabel(kShapeNames[shape]);
}

void BM_PlainAtomicWrite(benchmark::State& state) {
  Scratch& s = TheScratch();
  std::string tmp = s.dir + "/plain.tmp";
  int dirFd = open(s.dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (auto _ : state) {
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (done < s.bytes.size()) {
      ssize_t n = write(fd, s.bytes.data() + done, s.bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    fsync(fd);
    close(fd);
    rename(tmp.c_str(), s.file.c_str());
    fsync(dirFd);
  }
  close(dirFd);
}

void BM_WriteOneKey(benchmark::State& state) {
  Scratch& s = TheScratch();
  HINI h = PrfOpenProfile(0, s.file.c_str());
  std::string value(200, 'a');
  unsigned i = 0;
  for (auto _ : state) {
    value[0] = char('a' + (i++ % 26));
    if (!PrfWriteProfileData(h, "Application_60", "Key50", value.data(), ULONG(value.size())))
      state.SkipWithError("write failed");
  }
  PrfCloseProfile(h);
}

// Ten keys of one application written as a table save writes them: one
// write each (range 0), or inside one save, which replaces the file once
// (range 1). Every iteration changes all ten.
void BM_SaveTenKeys(benchmark::State& state) {
  const bool oneSave = state.range(0) != 0;
  Scratch& s = TheScratch();
  HINI h = PrfOpenProfile(0, s.file.c_str());
  std::string value(200, 'a');
  unsigned i = 0;
  for (auto _ : state) {
    value[0] = char('a' + (i++ % 26));
    if (oneSave) PrfBeginSave();
    for (int k = 0; k < 10; ++k) {
      std::string key = "Key" + std::to_string(40 + k);
      if (!PrfWriteProfileData(h, "Application_61", key.c_str(), value.data(), ULONG(value.size())))
        state.SkipWithError("write failed");
    }
    if (oneSave && !PrfEndSave(TRUE)) state.SkipWithError("save failed");
  }
  PrfCloseProfile(h);
  state.SetLabel(oneSave ? "one save" : "one write each");
}

// Storing the bytes already stored, as every dialog close stores its
// window position: no file is touched.
void BM_WriteSameBytes(benchmark::State& state) {
  Scratch& s = TheScratch();
  HINI h = PrfOpenProfile(0, s.file.c_str());
  std::string value(16, 'p');
  if (!PrfWriteProfileData(h, "TALVERIN", "ASSOCPOS", value.data(), ULONG(value.size())))
    state.SkipWithError("write failed");
  for (auto _ : state) {
    if (!PrfWriteProfileData(h, "TALVERIN", "ASSOCPOS", value.data(), ULONG(value.size())))
      state.SkipWithError("write failed");
  }
  PrfCloseProfile(h);
}

// The first write of a process: the old file is copied into the backups
// folder and flushed before the write goes on (20 kept, the oldest removed
// after it).
void BM_FirstWriteWithBackup(benchmark::State& state) {
  Scratch& s = TheScratch();
  HINI h = PrfOpenProfile(0, s.file.c_str());
  std::string value(200, 'a');
  unsigned i = 0;
  for (auto _ : state) {
    PrfBackupTestReset();  // as if a new process
    value[0] = char('a' + (i++ % 26));
    if (!PrfWriteProfileData(h, "Application_60", "Key50", value.data(), ULONG(value.size())))
      state.SkipWithError("write failed");
  }
  PrfCloseProfile(h);
}

// Reading a whole application key by key, as a caller filling a list does:
// the name list, then the size and the data of each key. The argument is
// the number of keys; ten times the keys should take ten times as long.
void BM_QueryEveryKey(benchmark::State& state) {
  const int keys = int(state.range(0));
  Scratch& s = TheScratch();
  std::string path = s.dir + "/keys-" + std::to_string(keys) + ".INI";
  {
    IniFile f;
    size_t app = IniAddApp(f, "PM_Abstract:Objects");
    char name[16];
    for (int k = 0; k < keys; ++k) {
      snprintf(name, sizeof name, "%X", 0x1000 + k);
      f.apps[app].keys.push_back(IniKey{IniStore(f, name), IniStore(f, std::string(120, 'v'))});
    }
    std::string bytes;
    IniSerialize(f, &bytes);
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
  }
  HINI h = PrfOpenProfile(0, path.c_str());
  if (!h) state.SkipWithError("open failed");
  std::string names, value;
  for (auto _ : state) {
    ULONG size = 0;
    PrfQueryProfileSize(h, "PM_Abstract:Objects", nullptr, &size);
    names.resize(size);
    PrfQueryProfileData(h, "PM_Abstract:Objects", nullptr, names.data(), &size);
    for (const char* key = names.data(); *key; key += strlen(key) + 1) {
      ULONG len = 0;
      if (!PrfQueryProfileSize(h, "PM_Abstract:Objects", key, &len)) state.SkipWithError("no key");
      value.resize(len);
      PrfQueryProfileData(h, "PM_Abstract:Objects", key, value.data(), &len);
      benchmark::DoNotOptimize(value.data());
    }
  }
  PrfCloseProfile(h);
  unlink(path.c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * keys);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenVsPlainRead)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK(BM_PlainAtomicWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteOneKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveTenKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstWriteWithBackup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryEveryKey)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // One run, or the median of repetitions.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        times_[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
            r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* what, const char* a, const char* b, double goal) {
    if (!times_.count(a) || !times_.count(b) || times_[b] <= 0) return;
    double ratio = times_[a] / times_[b];
    printf("%-44s %6.2f  (goal at most %.1f)\n", what, ratio, goal);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nprofile of %zu bytes\n", TheScratch().bytes.size());
  reporter.PrintRatio("open profile / plain read", "BM_OpenProfile", "BM_PlainRead", 3.0);
  reporter.PrintRatio("write one key / plain write, flush, rename", "BM_WriteOneKey",
                      "BM_PlainAtomicWrite", 1.5);
  reporter.PrintRatio("ten keys in one save / one write each", "BM_SaveTenKeys/1",
                      "BM_SaveTenKeys/0", 0.2);
  reporter.PrintRatio("ten keys in one save / write one key", "BM_SaveTenKeys/1", "BM_WriteOneKey",
                      1.5);
  reporter.PrintRatio("write of the bytes stored / write one key", "BM_WriteSameBytes",
                      "BM_WriteOneKey", 0.1);
  reporter.PrintRatio("first write (with its backup) / later write", "BM_FirstWriteWithBackup",
                      "BM_WriteOneKey", 2.5);
  benchmark::Shutdown();
  return 0;
}
