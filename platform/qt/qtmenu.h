// The menu bar of a standard frame, built from the layer's menu items:
// submenus, separators, disabled and checked items and mnemonics. A chosen
// item reaches the layer as InpChooseMenuItem.
#pragma once

#include <string>
#include <vector>

#include "platform/win/winstate.h"

class QAction;
class QMainWindow;
class QtDriver;

// Rebuilds the menu bar of frame, the window of hwndFrame, from items when
// they differ from what it shows; *shown records what it shows (empty
// before the first call) and is kept up to date. Choosing an item queues
// its InpChooseMenuItem on driver.
void QtSyncMenuBar(QtDriver* driver, QMainWindow* frame, HWND hwndFrame,
                   const std::vector<WINMENUITEM>& items, std::string* shown);

// The frame and id of a menu item that QtSyncMenuBar made. False for any
// other action, a submenu's own included.
bool QtMenuItemOf(const QAction* action, HWND* hwndFrame, ULONG* idItem);
