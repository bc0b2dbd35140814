// Opening the type table of a large profile, refilling the object list of
// an entry whose file-system objects lie deep in a large handles table,
// filling the program objects of the add association dialog, and
// talverin-assoc's check and types as whole processes. Each at
// the size of a large real desktop (scale 1) and ten times that (scale
// 10), so that the growth shows.
//
// Scale 1: 2,000 types of 20 programs each, 20,000 abstract objects, a
// handles table of 50,000 nodes over several blocks, and one type whose 50
// file-system objects are 8 levels deep at the end of the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "editor/addassoc.h"
#include "editor/assocdlg.h"
#include "editor/assoctable.h"
#include "msg/globals.h"
#include "platform/prf/prftest.h"
#include "platform/win/driver.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/dialogs/fixture.h"
#include "tests/support/sandbox.h"
#include "wpdata/names.h"

namespace {

const char kDeepType[] = "Deep Files";
const int kDeepHandles = 50;

// Ends every modal loop at once with Cancel; answers every box with OK.
class CancelDriver : public WinDriver {
 public:
  bool Open() override { return true; }
  bool WaitForInput() override {
    HWND dlg = WinStateModalDialog();
    return dlg != NULLHANDLE && InpClickButton(WinWindowFromID(dlg, DID_CANCEL));
  }
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG, ULONG) override { return MBID_OK; }
};

void AddKey(IniFile& f, size_t app, const std::string& key, const std::string& value) {
  IniKey k;
  k.name = IniStore(f, key);
  k.value = IniStore(f, value);
  f.apps[app].keys.push_back(k);
}

std::string NodeRecord(USHORT id, USHORT parent, const std::string& name) {
  std::string block = HandlesBlock({{id, parent, name}});
  return block.substr(4 + 20 + 3);  // without the header and the DRIV record
}

// The profile pair of one scale, written once into its own folder.
struct LargeProfiles {
  tvtest::Sandbox dir;
  std::string user, system;

  explicit LargeProfiles(int scale) {
    user = dir.file("OS2.INI");
    system = dir.file("OS2SYS.INI");
    const int types = 2000 * scale, objects = 20000 * scale, nodes = 50000 * scale;

    IniFile u;
    size_t assoc = IniAddApp(u, "PMWP_ASSOC_TYPE");
    char name[32];
    for (int t = 0; t < types; t++) {
      std::vector<HOBJECT> handles;
      for (int p = 0; p < 20; p++) handles.push_back(0x20000 | (1 + (t * 7 + p * 131) % 0xFFFF));
      snprintf(name, sizeof name, "Type %06d", t);
      AddKey(u, assoc, name, AssocValue(handles));
    }
    // The deep entry: its files are nodes 8 .. 57 under C:\D1\...\D6.
    std::vector<HOBJECT> deep;
    for (int i = 0; i < kDeepHandles; i++) deep.push_back(0x30000 | (8 + i));
    AddKey(u, assoc, kDeepType, AssocValue(deep));
    size_t objs = IniAddApp(u, "PM_Abstract:Objects");
    for (int o = 0; o < objects; o++) {
      char key[16], title[32];
      snprintf(key, sizeof key, "%X", o + 1);
      snprintf(title, sizeof title, "Program %06d", (o * 7919) % objects);
      AddKey(u, objs, key, AbstractRecord("WPProgram", title));
    }
    Write(u, user);

    // The handles table: filler nodes first, the deep chain at the very end,
    // so that every path lookup walks the whole table.
    std::string table = HandlesBlock({});
    for (int n = 0; n < nodes - 7 - kDeepHandles; n++) {
      snprintf(name, sizeof name, "F%07d.DAT", n);
      table += NodeRecord((USHORT)(100 + n % 65000), 0, name);
    }
    table += NodeRecord(1, 0, "C:");
    for (USHORT d = 2; d <= 7; d++) table += NodeRecord(d, d - 1, "DIR" + std::to_string(d));
    for (int i = 0; i < kDeepHandles; i++)
      table += NodeRecord((USHORT)(8 + i), 7, "PROGRAM" + std::to_string(i) + ".EXE");

    IniFile s;
    size_t active = IniAddApp(s, "PM_Workplace:ActiveHandles");
    AddKey(s, active, "HandlesAppName", std::string("PM_Workplace:Handles0", 22));
    size_t handles = IniAddApp(s, "PM_Workplace:Handles0");
    // Blocks of whole records, at most 65535 bytes each.
    size_t at = 0, blockNo = 1;
    while (at < table.size()) {
      size_t end = at;
      size_t next = at == 0 ? 4 + 23 : at;  // header and DRIV stay in BLOCK1
      while (next < table.size()) {
        USHORT n =
            (USHORT)((unsigned char)table[next + 30] | ((unsigned char)table[next + 31] << 8));
        size_t len = 33 + n;
        if (next + len - at > 65535) break;
        next += len;
      }
      end = next;
      AddKey(s, handles, "BLOCK" + std::to_string(blockNo++), table.substr(at, end - at));
      at = end;
    }
    Write(s, system);
  }

  static void Write(const IniFile& f, const std::string& path) {
    std::string bytes;
    if (!IniSerialize(f, &bytes)) abort();
    FILE* out = fopen(path.c_str(), "wb");
    if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0)
      abort();
  }
};

CancelDriver g_driver;

// Points the store at the profiles of the scale (built on first use) and
// brings the window system up once.
LargeProfiles& UseScale(int scale) {
  static std::map<int, std::unique_ptr<LargeProfiles>> built;
  static int current = 0;
  auto& p = built[scale];
  if (!p) p = std::make_unique<LargeProfiles>(scale);
  if (current != scale) {
    setenv("USER_INI", p->user.c_str(), 1);
    setenv("SYSTEM_INI", p->system.c_str(), 1);
    setenv("XDG_DATA_HOME", p->dir.file("data").c_str(), 1);
    setenv("XDG_STATE_HOME", p->dir.file("state").c_str(), 1);
    PrfTestReset();
    FreeHandlesBlock();
    current = scale;
  }
  if (hab == NULLHANDLE) {
    RegisterProgramResources();
    WinSetDriver(&g_driver);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
  }
  return *p;
}

// The whole opening of the type table: load, dialog, the sorted list of
// 2,000 types, then Cancel (which also stores the dialog's position).
void BM_OpenTypeTable(benchmark::State& state) {
  UseScale((int)state.range(0));
  for (auto _ : state) {
    if (EditAssociations(HWND_DESKTOP, "PMWP_ASSOC_TYPE") != 1) state.SkipWithError("not opened");
  }
}

ULONG loadOutcome;

// Loading the table alone.
void BM_LoadAssocTable(benchmark::State& state) {
  UseScale((int)state.range(0));
  for (auto _ : state) {
    AssocTable* table = LoadAssocTable("PMWP_ASSOC_TYPE", &loadOutcome);
    if (!table) state.SkipWithError("not loaded");
    FreeAssocTable(table);
  }
}

AssocEntry* FindEntry(AssocTable* table, const char* name) {
  for (ULONG i = 0; i < table->count; i++)
    if (strcmp(table->entries[i].name, name) == 0) return &table->entries[i];
  return nullptr;
}

// One refill of the object list for the entry of 50 file-system handles:
// the handles block is dropped and read again, then every path is built.
void BM_RefreshDeepObjectList(benchmark::State& state) {
  UseScale((int)state.range(0));
  AssocTable* table = LoadAssocTable("PMWP_ASSOC_TYPE", &loadOutcome);
  AssocEntry* entry = table ? FindEntry(table, kDeepType) : nullptr;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, AssocDlgProc, NULLHANDLE, IDD_ASSOC, table);
  if (!entry || !dlg) {
    state.SkipWithError("no dialog");
    return;
  }
  WinSendDlgItemMsg(dlg, IDL_ASSOC_TYPES, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                    MPFROMP(entry->name));
  WinSendDlgItemMsg(dlg, IDL_ASSOC_TYPES, LM_SETITEMHANDLE, MPFROMLONG(0), MPFROMP(entry));
  WinSendDlgItemMsg(dlg, IDL_ASSOC_TYPES, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
  char first[200] = "";
  WinSendDlgItemMsg(dlg, IDL_ASSOC_OBJECTS, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof first),
                    MPFROMP(first));
  if (strcmp(first, "C:\\DIR2\\DIR3\\DIR4\\DIR5\\DIR6\\DIR7\\PROGRAM0.EXE") != 0) {
    state.SkipWithError(("unexpected first item: " + std::string(first)).c_str());
  }
  for (auto _ : state) RefreshObjectList(dlg, table, 0);
  WinDestroyWindow(dlg);
  FreeAssocTable(table);
}

// Filling list 404 from every abstract object record: a size and a data
// query per record. The second argument 0 has the store examine the profile
// at every query, as where it cannot watch it (the baseline of the watch).
void BM_FillProgramObjectList(benchmark::State& state) {
  UseScale((int)state.range(0));
  PrfTestWatchFiles(state.range(1) != 0);
  HWND dlg =
      WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, AddAssocDlgProc, NULLHANDLE, IDD_ADDASSOC, nullptr);
  if (!dlg) {
    state.SkipWithError("no dialog");
    return;
  }
  for (auto _ : state) {
    FillProgramObjectList(dlg);
    state.PauseTiming();
    WinSendDlgItemMsg(dlg, IDL_ADDASSOC_OBJECTS, LM_DELETEALL, MPVOID, MPVOID);
    state.ResumeTiming();
  }
  WinDestroyWindow(dlg);
  PrfTestWatchFiles(TRUE);
  state.SetLabel(state.range(1) ? "watched" : "examined at each query");
}

// talverin-assoc run with args, start to exit, its output to out.
bool Tool(const std::vector<std::string>& args, const char* out, int wantStatus) {
  std::string tool = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc";
  std::vector<char*> argv = {tool.data()};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = 0;
  bool ok = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
            waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
            WEXITSTATUS(status) == wantStatus;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

// talverin-assoc run on the scale's profiles, start to exit, its output
// thrown away: what a user waits for.
void RunTool(benchmark::State& state, const std::vector<std::string>& args, int wantStatus) {
  UseScale((int)state.range(0));
  for (auto _ : state) {
    if (!Tool(args, "/dev/null", wantStatus)) {
      state.SkipWithError("talverin-assoc failed");
      break;
    }
  }
}

// The large profile holds dead handles, so check finds problems (1).
void BM_ToolCheck(benchmark::State& state) {
  RunTool(state, {"check"}, 1);
}

void BM_ToolTypes(benchmark::State& state) {
  RunTool(state, {"types"}, 0);
}

void BM_ToolExport(benchmark::State& state) {
  RunTool(state, {"export"}, 0);
}

// apply of the profiles' own export: every name is resolved and found
// present, and nothing is written.
void BM_ToolApplyOwnExport(benchmark::State& state) {
  std::string file = UseScale((int)state.range(0)).dir.file("export.txt");
  if (!Tool({"export"}, file.c_str(), 0)) {
    state.SkipWithError("no export");
    return;
  }
  RunTool(state, {"apply", file}, 0);
}

BENCHMARK(BM_OpenTypeTable)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAssocTable)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshDeepObjectList)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillProgramObjectList)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly();

BENCHMARK(BM_ToolCheck)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolTypes)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolExport)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolApplyOwnExport)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
