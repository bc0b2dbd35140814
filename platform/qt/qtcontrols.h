// How each kind of the layer's windows is shown: one make and one sync per
// kind (WINKIND), from one table indexed by kind in qtcontrols.cpp. A
// make creates the widget and wires the person's input on it to the
// layer's input calls; a sync brings the widget up to the window's record.
// What every control shares (enabled, focus, place, visibility) is synced
// here too, once. A new kind of control is one make, one sync and one row.
#pragma once

#include "platform/qt/qtwidgets.h"
#include "platform/win/winstate.h"

class QtDriver;

// Makes the widget of rec (the window win stands for) as a child of parent's
// content, or as a top-level window when parent is null: sets win->widget,
// win->content (where children go; for a standard frame the client's area)
// and win->topLevel, and tags the widget with rec's window. Returns false,
// making nothing, for a window that is not shown: a control outside a
// window, a frame inside one, a parent without content, object windows and
// kinds without a widget.
bool QtMakeWindow(QtDriver* driver, const WINREC* rec, QtWin* win, const QtWin* parent);

// Brings win's widget up to rec, its window's record, and records in win
// what it took. parent is what the driver shows of rec's parent (null for a
// top-level window); its cut must be current, as a control is placed from
// its parent's lower left.
void QtSyncWindow(QtDriver* driver, QtWin* win, const WINREC* rec, const QtWin* parent);

// The rows at the top of a top-level frame that the window manager's title
// bar takes, for QtWin::cut: PM counts its title bar in a frame's height,
// the window manager draws its own, and a dialog keeps room above its
// topmost control.
LONG QtTitleCut(const WINREC* rec);
