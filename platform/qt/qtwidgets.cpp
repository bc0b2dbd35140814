#include "qtwidgets.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPixmap>

#include "codepage.h"
#include "qtdriver.h"
#include "win/input.h"

namespace {
const char kHwndProperty[] = "talverinHwnd";
}  // namespace

QString QtText(ULONG cp, const std::string& bytes) {
  return QString::fromStdU16String(CpToUnicode(cp, bytes));
}

QString QtMnemonic(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c == u'~')
      out += u'&';
    else if (c == u'&')
      out += QStringLiteral("&&");
    else
      out += c;
  }
  return out;
}

QString QtWithoutMnemonic(const QString& text) {
  QString out = text;
  out.remove(u'~');
  return out;
}

void QtTag(QWidget* widget, HWND hwnd) {
  widget->setProperty(kHwndProperty, QVariant::fromValue(uint(hwnd)));
}

HWND QtTagOf(const QWidget* widget) {
  return widget->property(kHwndProperty).toUInt();
}

template <typename Base>
void QtTopLevel<Base>::closeEvent(QCloseEvent* event) {
  event->ignore();  // the layer decides: WM_CLOSE to the window
  HWND hwnd = hwnd_;
  driver_->Queue([hwnd] { return InpCloseWindow(hwnd) != FALSE; });
}

template <typename Base>
void QtTopLevel<Base>::moveEvent(QMoveEvent* event) {
  Base::moveEvent(event);
  if (driver_->Syncing() || !this->isVisible()) return;
  HWND hwnd = hwnd_;
  QPoint pos = this->pos();
  QtDriver* driver = driver_;
  driver_->Queue([hwnd, pos, driver] {
    const WINREC* rec = WinStateFind(hwnd);
    if (!rec) return false;
    LONG cxDesk, cyDesk;
    driver->QueryDesktopSize(&cxDesk, &cyDesk);
    LONG y = cyDesk - pos.y() - rec->cy;
    if (rec->x == pos.x() && rec->y == y) return false;
    return InpMoveWindow(hwnd, pos.x(), y) != FALSE;
  });
}

template <typename Base>
void QtTopLevel<Base>::changeEvent(QEvent* event) {
  Base::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !driver_->Syncing()) {
    HWND hwnd = hwnd_;
    BOOL minimized = this->isMinimized();
    driver_->Queue([hwnd, minimized] {
      const WINREC* rec = WinStateFind(hwnd);
      if (!rec || rec->minimized == (minimized != FALSE)) return false;
      return InpMinimizeWindow(hwnd, minimized) != FALSE;
    });
  } else if (event->type() == QEvent::ActivationChange && this->isActiveWindow() &&
             !driver_->Syncing()) {
    HWND hwnd = hwnd_;
    driver_->Queue([hwnd] {
      if (WinStateActive() == hwnd || !WinStateFind(hwnd)) return false;
      return InpActivate(hwnd) != FALSE;
    });
  }
}

template class QtTopLevel<QMainWindow>;
template class QtTopLevel<QDialog>;

QIcon QtProgramStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                   const QWidget* widget) const {
  if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(which, option, widget);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(
      QPen(widget ? widget->palette().color(QPalette::ButtonText) : QColor(Qt::black), 1.5));
  if (which == SP_ToolBarVerticalExtensionButton) painter.translate(16, 0), painter.rotate(90);
  for (int x : {4, 9})
    painter.drawPolyline(QPolygonF({QPointF(x, 4), QPointF(x + 3.5, 8), QPointF(x, 12)}));
  return QIcon(pixmap);
}
