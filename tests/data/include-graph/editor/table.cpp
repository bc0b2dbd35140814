// Names a header that is nowhere, and the layer's header as a bare name.
#include "missing.h"
#include "os2.h"
