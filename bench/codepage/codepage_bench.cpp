// The code pages' conversions at the size of the add association dialog's
// list on a large desktop: 20,000 program titles, each shown (to Unicode),
// typed back (from Unicode) and cut to a display name's 199 bytes, in plain
// ASCII, in 850 with accents and in 932. A renderer converts every title
// of a list it fills once; the tools convert every name they print.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"

namespace {

const int kTitles = 20000;

// The titles of one kind, in the code page's bytes.
const std::vector<std::string>& Titles(int kind) {
  static std::vector<std::string> made[3];
  std::vector<std::string>& titles = made[kind];
  if (titles.empty()) {
    for (int i = 0; i < kTitles; i++) {
      char number[16];
      snprintf(number, sizeof number, " %06d", (i * 7919) % kTitles);
      // "Program", "Übersicht der Änderungen" (850), "プログラム一覧" (932)
      static const char* const kStems[3] = {"Program",
                                            "\x9a"
                                            "bersicht der \x8e"
                                            "nderungen",
                                            "\x83v\x83\x8d\x83O\x83\x89\x83\x80\x88\xea\x97\x97"};
      titles.push_back(kStems[kind] + std::string(number));
    }
  }
  return titles;
}

ULONG PageOf(int kind) {
  return kind == 2 ? 932 : 850;
}

void SetLabel(benchmark::State& state) {
  static const char* const kLabels[3] = {"ASCII", "850", "932"};
  state.SetLabel(kLabels[state.range(0)]);
  state.SetItemsProcessed(int64_t(state.iterations()) * kTitles);
}

void BM_ToUnicode(benchmark::State& state) {
  const std::vector<std::string>& titles = Titles(int(state.range(0)));
  ULONG cp = PageOf(int(state.range(0)));
  for (auto _ : state)
    for (const std::string& t : titles) benchmark::DoNotOptimize(CpToUnicode(cp, t));
  SetLabel(state);
}

void BM_FromUnicode(benchmark::State& state) {
  ULONG cp = PageOf(int(state.range(0)));
  std::vector<std::u16string> texts;
  for (const std::string& t : Titles(int(state.range(0)))) texts.push_back(CpToUnicode(cp, t));
  std::string bytes;
  char32_t missing;
  for (auto _ : state)
    for (const std::u16string& t : texts)
      benchmark::DoNotOptimize(CpFromUnicode(cp, t, &bytes, &missing));
  SetLabel(state);
}

void BM_CutLength(benchmark::State& state) {
  ULONG cp = PageOf(int(state.range(0)));
  for (auto _ : state)
    for (const std::string& t : Titles(int(state.range(0))))
      benchmark::DoNotOptimize(CpCutLength(t, 20, cp));
  SetLabel(state);
}

BENCHMARK(BM_ToUnicode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromUnicode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutLength)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
