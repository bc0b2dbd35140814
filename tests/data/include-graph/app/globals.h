// Program-wide state.
#pragma once
