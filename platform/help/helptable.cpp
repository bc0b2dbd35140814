/*
 * Finds the panel for a window and item by linear search; on 0, hlpResolve tries the next window
 * up.
 */
#include "platform/help/helptable.h"

#include "platform/resdir.h"

USHORT HelpResolvePanel(HMODULE hmod, ULONG idTable, ULONG idWindow, ULONG idItem) {
  const RESHELPTABLE* table = ResFindHelpTable(hmod, idTable);
  if (!table || !table->entries) return 0;
  for (ULONG i = 0; i < table->cEntries; i++) {
    const RESHELPENTRY& entry = table->entries[i];
    if (entry.idWindow != idWindow) continue;
    const RESHELPSUBTABLE* sub = idItem ? ResFindHelpSubtable(hmod, entry.idSubtable) : nullptr;
    if (sub && sub->items) {
      for (ULONG j = 0; j < sub->cItems; j++)
        if (sub->items[j].id == idItem) return sub->items[j].idPanel;
    }
    // The first entry for idWindow decides, so a later duplicate is never consulted.
    return entry.idExtPanel;
  }
  return 0;
}
