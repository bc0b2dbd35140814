// A test may include internals, from the root.
#include "platform/win/winint.h"
#include "winint.h"
