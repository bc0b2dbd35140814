// Down to the window system, and a system header that is not drawn.
#include <string>

#include "platform/win/driver.h"
