/*
 * Keeps a frame's menu bar equal to a list of items: the list is written out as one string, and
 * the bar is rebuilt whole only when that string differs from the one last shown. Each plain item
 * carries its frame and id as properties, by which its action can be traced back later, and
 * triggering it only queues the choice on the driver.
 */
#include "platform/qt/qtmenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/qtdriver.h"
#include "platform/qt/qtwidgets.h"
#include "platform/win/input.h"

namespace {

const char kMenuItemProperty[] = "talverinMenuItem";
const char kMenuFrameProperty[] = "talverinMenuFrame";

// Every field of every item, submenus in braces: equal signatures show the
// same menu.
void SignMenu(const std::vector<WINMENUITEM>& items, std::string* sig) {
  // Item 5 with style 1, attr 0, text Open and no submenu adds "5,1,0,Open{}".
  for (const WINMENUITEM& item : items) {
    *sig += std::to_string(item.id) + "," + std::to_string(item.style) + "," +
            std::to_string(item.attr) + "," + item.text + "{";
    SignMenu(item.submenu, sig);
    *sig += "}";
  }
}

// Adds items to into, a menu bar or a menu. A separator on the bar itself
// is left out, as Qt's bar has none.
void FillMenu(QtDriver* driver, HWND hwndFrame, QWidget* into,
              const std::vector<WINMENUITEM>& items) {
  for (const WINMENUITEM& item : items) {
    if (item.style & MIS_SEPARATOR) {
      if (auto* menu = qobject_cast<QMenu*>(into)) menu->addSeparator();
      continue;
    }
    QString label = QtMnemonic(QtText(driver->CodePage(), item.text));
    if (item.style & MIS_SUBMENU) {
      QMenu* sub = new QMenu(label, into);
      sub->setEnabled(!(item.attr & MIA_DISABLED));
      if (auto* menu = qobject_cast<QMenu*>(into))
        menu->addMenu(sub);
      else
        static_cast<QMenuBar*>(into)->addMenu(sub);
      FillMenu(driver, hwndFrame, sub, item.submenu);
      continue;
    }
    QAction* action = new QAction(label, into);
    action->setEnabled(!(item.attr & MIA_DISABLED));
    if (item.attr & MIA_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    // Copied because the lambda runs after this loop, when the item referred to may be gone.
    USHORT id = item.id;
    action->setProperty(kMenuItemProperty, uint(id));
    action->setProperty(kMenuFrameProperty, uint(hwndFrame));
    QObject::connect(action, &QAction::triggered, action, [driver, hwndFrame, id] {
      driver->Queue([hwndFrame, id] { return InpChooseMenuItem(hwndFrame, id) != FALSE; });
    });
    into->addAction(action);
  }
}

}  // namespace

void QtSyncMenuBar(QtDriver* driver, QMainWindow* frame, HWND hwndFrame,
                   const std::vector<WINMENUITEM>& items, std::string* shown) {
  std::string sig;
  SignMenu(items, &sig);
  // With no items and nothing shown yet, both strings are empty and this returns before menuBar(),
  // which would create a bar.
  if (sig == *shown) return;
  QMenuBar* bar = frame->menuBar();
  bar->clear();
  FillMenu(driver, hwndFrame, bar, items);
  *shown = sig;
}

bool QtMenuItemOf(const QAction* action, HWND* hwndFrame, ULONG* idItem) {
  // Submenu and separator actions never get the property, so they end here with both outputs
  // untouched.
  if (!action || !action->property(kMenuItemProperty).isValid()) return false;
  *hwndFrame = action->property(kMenuFrameProperty).toUInt();
  *idItem = action->property(kMenuItemProperty).toUInt();
  return true;
}
