// A folder the layering does not know.
#include "platform/os2.h"
