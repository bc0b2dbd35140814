// Through the public folder of platform/codepage/, and a name found twice.
#include "codepage.h"
#include "table.h"
