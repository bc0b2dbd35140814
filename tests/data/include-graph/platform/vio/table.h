// A name two folders hold.
#pragma once
