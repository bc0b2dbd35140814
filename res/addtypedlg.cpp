#include "os2.h"
#include "res/ids.h"
#include "res/resources.h"

// Placeholder until the dialog's template is written.
const RESDIALOG g_resAddTypeDlg = {IDD_ADDTYPE, "", 0, 0, 0, 0, 100, 100, nullptr, 0, 0};
