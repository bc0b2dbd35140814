// Down to the window system, and a system header that is not drawn.
#include <string>

#include "win/driver.h"
