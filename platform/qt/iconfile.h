// Icons of the resources written as image files, for the programs that make
// the desktop entry; they need no Qt of their own.
#pragma once

#include "platform/resdir.h"

// Writes one image of an icon resource to path as a PNG file. False when the
// file cannot be written.
bool QtWriteIconPng(const RESICONIMAGE& image, const char* path);
