// The last error from one folder up, and its own folder's internals.
#include "../lasterror.h"
#include "platform/win/winint.h"
