// A folder the layering does not know.
#include "os2.h"
