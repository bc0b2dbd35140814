// Everything the program's own code includes of the PM-style layer.
#pragma once

#include "helpmgr.h"
#include "os2def.h"
#include "pmwin.h"
#include "prf.h"
#include "vio.h"
#include "wps.h"
