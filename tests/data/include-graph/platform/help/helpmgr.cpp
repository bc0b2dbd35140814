// Reaches up to the script driver.
#include "platform/script/scriptdriver.h"
