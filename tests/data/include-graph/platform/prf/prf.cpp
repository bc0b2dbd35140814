// Reaches sideways into the window system, a folder of its own level.
#include "platform/win/driver.h"
