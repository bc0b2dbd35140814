// The association table at real-world and larger sizes: parsing values,
// loading a whole table from a profile file, and saving changed entries.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "editor/assoctable.h"
#include "platform/prf/prfstore.h"
#include "tests/support/sandbox.h"

namespace {

using namespace std::string_literals;

std::string Value(int handles) {
  std::string v;
  for (int i = 0; i < handles; i++) v += std::to_string(196608 + i * 7) + "\0"s;
  return v;
}

void BM_ParseAssocValue(benchmark::State& state) {
  std::string v = Value((int)state.range(0));
  HOBJECT* handles = static_cast<HOBJECT*>(calloc(state.range(0) + 1, sizeof(HOBJECT)));
  for (auto _ : state) {
    ULONG n = ParseAssocValue(reinterpret_cast<const BYTE*>(v.data()), (ULONG)v.size(), NULL);
    ParseAssocValue(reinterpret_cast<const BYTE*>(v.data()), (ULONG)v.size(), handles);
    benchmark::DoNotOptimize(n);
  }
  free(handles);
  state.SetBytesProcessed(state.iterations() * (int64_t)v.size());
}
BENCHMARK(BM_ParseAssocValue)->Arg(1)->Arg(4)->Arg(64)->Arg(4096);

// A user profile in a folder of its own with `keys` types of 3 handles.
class Profile {
 public:
  explicit Profile(int keys) {
    // Both profiles must exist, as on a user's system, or the store binds none.
    dir_.UseProfiles();
    dir_.UseHomeFolders("", "state");
    IniFile content;
    for (int i = 0; i < keys; i++)
      IniSetValue(content, "PMWP_ASSOC_TYPE", "Type " + std::to_string(i), Value(3));
    PrfReplaceProfileContent(HINI_USERPROFILE, content);
  }

 private:
  tvtest::Sandbox dir_;
};

size_t TableBytes(const AssocTable* t) {
  size_t n = sizeof *t + t->capacity * sizeof(AssocEntry);
  for (ULONG i = 0; i < t->count; i++) n += t->entries[i].capacity * sizeof(HOBJECT);
  return n;
}

void BM_LoadAssocTable(benchmark::State& state) {
  Profile profile((int)state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    ULONG outcome;
    AssocTable* t = LoadAssocTable("PMWP_ASSOC_TYPE", &outcome);
    if (!t) {
      state.SkipWithError("no table");
      break;
    }
    bytes = TableBytes(t);
    FreeAssocTable(t);
  }
  state.counters["table_bytes"] = (double)bytes;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadAssocTable)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// One changed entry written back: one atomic rewrite of the whole file.
void BM_SaveOneChangedEntry(benchmark::State& state) {
  Profile profile((int)state.range(0));
  ULONG outcome;
  AssocTable* t = LoadAssocTable("PMWP_ASSOC_TYPE", &outcome);
  if (!t) {
    state.SkipWithError("no table");
    return;
  }
  MakeDefaultHandle(t, &t->entries[t->count / 2], 1);
  for (auto _ : state) {
    if (SaveAssocTable(t) != ASSOC_OK) {
      state.SkipWithError("save failed");
      break;
    }
  }
  FreeAssocTable(t);
}
BENCHMARK(BM_SaveOneChangedEntry)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
