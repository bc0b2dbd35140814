// The driver interface.
#pragma once
#include "../lasterror.h"
