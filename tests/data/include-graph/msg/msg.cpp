// Reaches up to app/.
#include "app/globals.h"
#include "platform/os2.h"
