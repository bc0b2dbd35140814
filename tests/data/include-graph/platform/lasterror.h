// The last error.
#pragma once
