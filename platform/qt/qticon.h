// Icons of the resources as Qt icons.
#pragma once

#include <QIcon>
#include <QImage>

#include "platform/resdir.h"

// One image of an icon resource: palette colours, transparent where the
// mask says so.
QImage QtImageFromIcon(const RESICONIMAGE& image);

// Every image of icon id of module hmod; an empty icon when there is none.
QIcon QtIconFromResource(HMODULE hmod, ULONG id);
