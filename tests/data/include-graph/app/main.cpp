// Down to the code pages, and into the window system's internals.
#include "platform/codepage/codepage.h"
#include "platform/win/winint.h"
