// Names a header that is nowhere.
#include "missing.h"
