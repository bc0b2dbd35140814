#include "os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Placeholder until the help tables are written.
const RESHELPTABLE g_resHelpTable = {IDH_TABLE, nullptr, 0};
const RESHELPSUBTABLE g_resHelpSubtables[] = {{IDH_SUB_MAIN, nullptr, 0}};
const ULONG g_cResHelpSubtables = 1;
