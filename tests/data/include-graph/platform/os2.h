// The types header.
#pragma once
