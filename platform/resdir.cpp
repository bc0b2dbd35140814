/*
 * Maps each module handle to its resource directory and finds resources by scanning the
 * directory's arrays. Only the pointer is kept, so a RESDIR and its arrays must outlive the
 * registration; lookups return pointers into those arrays.
 */
#include "platform/resdir.h"

#include <map>

namespace {
// Made on first use, so a registration during another file's static initialization finds the map
// constructed.
std::map<HMODULE, const RESDIR*>& Modules() {
  static std::map<HMODULE, const RESDIR*> modules;
  return modules;
}

const RESDIR* Dir(HMODULE hmod) {
  auto it = Modules().find(hmod);
  return it == Modules().end() ? nullptr : it->second;
}

// The first of several equal ids wins. With a count of 0, items is not read and may be null.
template <typename T>
const T* FindById(const T* items, ULONG count, ULONG id) {
  for (ULONG i = 0; i < count; i++)
    if (items[i].id == id) return &items[i];
  return nullptr;
}
}  // namespace

void ResRegister(HMODULE hmod, const RESDIR* dir) {
  if (dir)
    Modules()[hmod] = dir;
  else
    Modules().erase(hmod);
}

const RESDIALOG* ResFindDialog(HMODULE hmod, ULONG id) {
  const RESDIR* d = Dir(hmod);
  return d ? FindById(d->dialogs, d->cDialogs, id) : nullptr;
}

const RESMENU* ResFindMenu(HMODULE hmod, ULONG id) {
  const RESDIR* d = Dir(hmod);
  return d ? FindById(d->menus, d->cMenus, id) : nullptr;
}

const RESICON* ResFindIcon(HMODULE hmod, ULONG id) {
  const RESDIR* d = Dir(hmod);
  return d ? FindById(d->icons, d->cIcons, id) : nullptr;
}

const RESHELPTABLE* ResFindHelpTable(HMODULE hmod, ULONG id) {
  const RESDIR* d = Dir(hmod);
  return d ? FindById(d->helpTables, d->cHelpTables, id) : nullptr;
}

const RESHELPSUBTABLE* ResFindHelpSubtable(HMODULE hmod, ULONG id) {
  const RESDIR* d = Dir(hmod);
  return d ? FindById(d->helpSubtables, d->cHelpSubtables, id) : nullptr;
}
