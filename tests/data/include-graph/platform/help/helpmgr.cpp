// Reaches up to the script driver.
#include "script/scriptdriver.h"
