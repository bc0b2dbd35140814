// The window system's internals, with the driver by the name beside it.
#pragma once
#include "driver.h"
