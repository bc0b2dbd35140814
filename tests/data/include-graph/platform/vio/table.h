// A name two public folders hold.
#pragma once
