// Message boxes as PM shows them, drawn as Qt message boxes: the buttons of
// each MB_ style in PM's order with what each returns, the icon of each
// MB_ICON style, the MB_DEFBUTTON default, and no way out but the buttons.
#pragma once

#include <functional>

#include "platform/os2def.h"

class QMessageBox;
class QWidget;

// Shows a modal box over parent (null: over the desktop), text and caption
// being bytes in code page cp, and returns the MBID_ of the pressed button.
// It returns only once a button is pressed: a close that pressed none shows
// the box again. hook, when set, is called with the box as soon as it is
// shown (tests answer it there). An unknown button style shows OK alone.
ULONG QtRunMessageBox(QWidget* parent, ULONG cp, PCSZ text, PCSZ caption, ULONG flStyle,
                      const std::function<void(QMessageBox*)>& hook);
