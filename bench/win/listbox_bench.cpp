// List boxes at the sizes the program fills them: every program object of
// a profile inserted sorted (hundreds on a real desktop, more on large
// ones), then emptied; and one whole modal dialog run from a script.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/resdir.h"
#include "platform/script/scriptdriver.h"
#include "platform/win/winstate.h"

namespace {

const RESCONTROL kControls[] = {
    {WC_LISTBOX, 201, "", WS_VISIBLE | WS_TABSTOP, 4, 20, 80, 80},
    {WC_BUTTON, 1, "~OK", WS_VISIBLE | WS_TABSTOP | BS_DEFAULT, 4, 4, 40, 14},
};
const RESDIALOG kDialog = {50, "Bench", FCF_TITLEBAR, FS_DLGBORDER, 0, 0, 100, 100, kControls,
                           2,  0};
const RESDIR kDir = {&kDialog, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};

std::vector<std::string> Titles(int n) {
  std::vector<std::string> t;
  unsigned x = 12345;
  char buf[64];
  for (int i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    snprintf(buf, sizeof buf, "%s Program %u", (x >> 8) & 1 ? "Editor" : "viewer",
             (x >> 12) % 100000);
    t.push_back(buf);
  }
  return t;
}

struct Session {
  ScriptDriver driver;
  HAB hab;
  Session() {
    ResRegister(NULLHANDLE, &kDir);
    WinSetDriver(&driver);
    hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
  }
  ~Session() {
    WinTerminate(hab);
    WinSetDriver(nullptr);
    ResRegister(NULLHANDLE, nullptr);
  }
};

void BM_SortedInsert(benchmark::State& state) {
  Session s;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, 50, nullptr);
  HWND list = WinWindowFromID(dlg, 201);
  std::vector<std::string> titles = Titles((int)state.range(0));
  for (auto _ : state) {
    for (size_t i = 0; i < titles.size(); i++) {
      LONG at = (LONG)LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING),
                                            MPFROMP(titles[i].c_str())));
      WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(at), MPFROMLONG(i));
    }
    WinSendMsg(list, LM_DELETEALL, MPVOID, MPVOID);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A list box holds at most 32767 items (16-bit indexes).
// 3000 against 30000 shows how the fill grows at ten times the size; 20000
// is the object list of a large desktop.
BENCHMARK(BM_SortedInsert)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(30000)
    ->Arg(32000)
    ->Unit(benchmark::kMicrosecond);

// What a renderer pays to compare its copy with the list: every item read
// by index, as it does on each redraw.
void BM_ReadByIndex(benchmark::State& state) {
  Session s;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, 50, nullptr);
  HWND list = WinWindowFromID(dlg, 201);
  for (const std::string& t : Titles((int)state.range(0)))
    WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(t.c_str()));
  for (auto _ : state) {
    const WINLISTITEMS& items = WinStateListItems(list);
    size_t total = 0;
    for (size_t i = 0; i < items.size(); i++) total += items[i].text.size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadByIndex)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ScriptedDialog(benchmark::State& state) {
  Session s;
  for (auto _ : state) {
    ScriptDriver d;
    d.Add("key ENTER");
    WinSetDriver(&d);
    ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, 50, nullptr);
    benchmark::DoNotOptimize(r);
  }
  WinSetDriver(&s.driver);
}
BENCHMARK(BM_ScriptedDialog)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
