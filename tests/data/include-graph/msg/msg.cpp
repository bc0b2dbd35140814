// Reaches up to app/.
#include "app/globals.h"
#include "os2.h"
