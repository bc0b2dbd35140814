// Everything the program's own code includes of the PM-style layer.
#pragma once

#include "platform/helpmgr.h"
#include "platform/os2def.h"
#include "platform/pmwin.h"
#include "platform/prf.h"
#include "platform/vio.h"
#include "platform/wps.h"
