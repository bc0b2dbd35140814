// Reading the help library: the shipped one, and libraries near the
// reader's bound, since the program reads its library once at start-up.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "platform/help/helplib.h"

namespace {

std::string Shipped() {
  std::ifstream in(std::string(TALVERIN_SOURCE_DIR) + "/res/talverin.hlp", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A library of n panels, each with an index term, two paragraphs, a list
// and links to its neighbours.
std::string Generated(int n) {
  std::string s = "talverin-help 1\n";
  for (int i = 1; i <= n; i++) {
    int next = i % n + 1;
    s += "panel " + std::to_string(i) + " Panel number " + std::to_string(i) + "\n";
    s += "index term " + std::to_string(n - i) + "\n";
    s += "A paragraph of ordinary text that runs over two lines, as the\n"
         "panels of a real library do, with a link to [[" +
         std::to_string(next) + "]].\n\n";
    s += "* an item with [[" + std::to_string(next) + "|a link]]\n* another item\n\n";
    s += "The last paragraph of the panel.\n\n";
  }
  return s;
}

void BM_ParseShipped(benchmark::State& state) {
  std::string text = Shipped();
  for (auto _ : state) {
    HELPLIBRARY lib;
    std::string error;
    if (!HelpLibParse(text.data(), text.size(), &lib, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(lib);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseShipped);

void BM_ParseGenerated(benchmark::State& state) {
  std::string text = Generated((int)state.range(0));
  for (auto _ : state) {
    HELPLIBRARY lib;
    std::string error;
    if (!HelpLibParse(text.data(), text.size(), &lib, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(lib);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
  state.counters["bytes"] = (double)text.size();
}
// 4000 panels is close to the 1 MiB bound.
BENCHMARK(BM_ParseGenerated)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
