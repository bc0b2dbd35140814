// Everything the program's own code includes of the PM-style layer.
#pragma once

#include "os2def.h"
#include "pmwin.h"
#include "prf.h"
#include "wps.h"
#include "helpmgr.h"
#include "vio.h"
