// The driver interface.
#pragma once
#include "platform/lasterror.h"
