// Reaches sideways into the window system, a folder of its own level.
#include "win/driver.h"
