#include "platform/qt/helpwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <map>

#include "platform/qt/qtdriver.h"
#include "platform/qt/qtx11.h"

namespace {

// Escaping makes a "<" or "&" in the help text show as itself instead of being read as markup.
QString hwEscape(const std::string& text) {
  return QString::fromUtf8(text).toHtmlEscaped();
}

QString hwSpans(const HELPBLOCK& block) {
  QString html;
  for (const HELPSPAN& span : block.spans) {
    // A link number of 0 marks plain text.
    if (span.idLink) {
      html += QString("<a href=\"panel:%1\">").arg(span.idLink);
      html += span.text.empty() ? QString() : hwEscape(span.text);
      html += "</a>";
    } else {
      html += hwEscape(span.text);
    }
  }
  return html;
}

// A link without text of its own shows the title of the panel it leads to.
QString hwBlock(const HELPVIEW& view, const HELPBLOCK& block) {
  // Works on a copy, because filling in the titles must not change the view's own blocks.
  HELPBLOCK named = block;
  for (HELPSPAN& span : named.spans) {
    if (span.idLink && span.text.empty()) {
      const HELPPANEL* target = HelpViewFindPanel(view, span.idLink);
      // A link to a panel that is not found shows its number, so that it stays visible.
      span.text = target ? target->title : std::to_string(span.idLink);
    }
  }
  return hwSpans(named);
}

QString hwHeading(const HELPVIEW& view, const std::string& title, ULONG id) {
  QString h = "<h2>" + hwEscape(title);
  if (view.fShowPanelId && id != HELPPANEL_INDEX && id != HELPPANEL_USING)
    h += QString(" (%1)").arg(id);
  return h + "</h2>";
}

QString hwPanelHtml(const HELPVIEW& view, const HELPPANEL& panel) {
  QString html = hwHeading(view, panel.title, panel.id);
  // Neighbouring items share one list, opened and closed where the kind changes: paragraph, item,
  // item, paragraph gives one "ul" with two "li" between two "p".
  bool inList = false;
  for (const HELPBLOCK& block : panel.blocks) {
    bool item = block.kind == HLB_ITEM;
    if (item && !inList) html += "<ul>";
    if (!item && inList) html += "</ul>";
    inList = item;
    html += item ? "<li>" + hwBlock(view, block) + "</li>" : "<p>" + hwBlock(view, block) + "</p>";
  }
  // A panel that ends with an item has no later block to close its list.
  if (inList) html += "</ul>";
  return html;
}

QString hwIndexHtml(const HELPVIEW& view) {
  QString html = hwHeading(view, "Index", HELPPANEL_INDEX);
  html += "<p>";
  for (const HELPINDEXENTRY& entry : view.lib->index)
    html += QString("<a href=\"panel:%1\">%2</a><br>").arg(entry.idPanel).arg(hwEscape(entry.term));
  return html + "</p>";
}

}  // namespace

// Keeps its own copy of view, from which later panels, links and the index are looked up.
HelpWindow::HelpWindow(const HELPVIEW& view) : view_(view) {
  setObjectName("helpWindow");
  // A dialog's type, so that the desktop keeps it with the main window (its
  // transient), but with the buttons and the size border of a frame.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(view.title));
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout();
  back_ = new QPushButton("&Back", this);
  forward_ = new QPushButton("&Forward", this);
  index_ = new QPushButton("&Index", this);
  using_ = new QPushButton("&Using help", this);
  back_->setObjectName("helpBack");
  forward_->setObjectName("helpForward");
  index_->setObjectName("helpIndex");
  using_->setObjectName("helpUsing");
  for (QPushButton* b : {back_, forward_, index_, using_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("helpText");
  // The browser cannot load a "panel:" address itself; with this off it only reports the click,
  // and FollowLink does the rest.
  browser_->setOpenLinks(false);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);

  connect(back_, &QPushButton::clicked, this, &HelpWindow::Back);
  connect(forward_, &QPushButton::clicked, this, &HelpWindow::Forward);
  connect(index_, &QPushButton::clicked, this, &HelpWindow::ShowIndex);
  connect(using_, &QPushButton::clicked, this, &HelpWindow::ShowUsingHelp);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::FollowLink);
  new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this, this, &HelpWindow::Back);
  new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this, this, &HelpWindow::Forward);
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::hide);
  resize(520, 420);
}

void HelpWindow::ShowPanel(ULONG idPanel) {
  // An unknown panel leaves the page and the history as they are. The index is exempt because it
  // is built from the library's entries, not from a panel.
  if (idPanel != HELPPANEL_INDEX && !HelpViewFindPanel(view_, idPanel)) return;
  // Asking again for the current panel adds no step, or Back would lead to the same page.
  if (!history_.empty() && history_[pos_] == idPanel) {
    Render();
    return;
  }
  // With steps 1, 2, 3 and pos_ at 1, showing panel 9 drops 3 and leaves 1, 2, 9 with pos_ at 2.
  if (!history_.empty()) history_.resize(pos_ + 1);
  history_.push_back(idPanel);
  pos_ = history_.size() - 1;
  Render();
}

ULONG HelpWindow::CurrentPanel() const {
  return history_.empty() ? 0 : history_[pos_];
}
bool HelpWindow::CanGoBack() const {
  // pos_ is 0 while the history is empty, so this needs no test of its own for that.
  return pos_ > 0;
}
bool HelpWindow::CanGoForward() const {
  return !history_.empty() && pos_ + 1 < history_.size();
}

void HelpWindow::Back() {
  if (!CanGoBack()) return;
  pos_--;
  Render();
}

void HelpWindow::Forward() {
  if (!CanGoForward()) return;
  pos_++;
  Render();
}

void HelpWindow::ShowIndex() {
  ShowPanel(HELPPANEL_INDEX);
}
void HelpWindow::ShowUsingHelp() {
  ShowPanel(HELPPANEL_USING);
}

void HelpWindow::FollowLink(const QUrl& url) {
  if (url.scheme() != "panel") return;
  bool ok = false;
  // A panel number too large for an id is no link (toULong would take
  // one of 64 bits and cut it to another panel's).
  ULONG id = url.path().toUInt(&ok);
  if (ok) ShowPanel(id);
}

void HelpWindow::Render() {
  ULONG id = CurrentPanel();
  const HELPPANEL* panel = HelpViewFindPanel(view_, id);
  // The index is tested first, since it has a page without needing a panel. An id with neither
  // gives an empty page.
  browser_->setHtml(id == HELPPANEL_INDEX ? hwIndexHtml(view_)
                    : panel               ? hwPanelHtml(view_, *panel)
                                          : QString());
  back_->setEnabled(CanGoBack());
  forward_->setEnabled(CanGoForward());
}

namespace {

class QtHelpDisplay : public HelpDisplay {
 public:
  void Show(const HELPVIEW& view, ULONG idPanel) override {
    HelpWindow*& w = windows_[view.hwndInstance];
    if (!w) {
      w = new HelpWindow(view);
      // Not a task-list entry of its own: it stays with the main window.
      // So it offers no minimising either, which would leave nothing to
      // bring it back by.
      w->winId();
      QtDriver* driver = QtDriver::Instance();
      QWidget* main = driver ? driver->ListedWindow() : nullptr;
      if (main && main->windowHandle() && w->windowHandle())
        w->windowHandle()->setTransientParent(main->windowHandle());
      QtX11SetFunctions(w, {true, true, true, false, true, true});
      Place(w, QApplication::activeWindow() ? QApplication::activeWindow() : main);
    }
    w->setWindowTitle(QString::fromUtf8(view.title));
    w->ShowPanel(idPanel);
    // Minimised by the window manager all the same, it comes back.
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    // Hidden, the window was withdrawn, and the window manager dropped its
    // state with it: each showing asks again to stay out of the task list.
    if (!w->isVisible()) QtX11SkipTaskList(w);
    w->show();
    w->raise();
    w->activateWindow();
  }
  void Dismiss(HWND hwndInstance) override {
    auto it = windows_.find(hwndInstance);
    if (it != windows_.end() && it->second) it->second->hide();
  }
  void Forget(HWND hwndInstance) override {
    auto it = windows_.find(hwndInstance);
    if (it == windows_.end()) return;
    delete it->second;
    windows_.erase(it);
  }
  // The first time, over the window that asked, whole on the screen frame
  // and all (Qt keeps only the inside on it). The frame's width is the one
  // the window manager gave near, the best guess before it frames this one.
  static void Place(HelpWindow* w, QWidget* near) {
    QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect avail = screen->availableGeometry();
    QMargins m;
    if (near && near->isVisible()) {
      QRect in = near->geometry(), out = near->frameGeometry();
      m = QMargins(in.left() - out.left(), in.top() - out.top(), out.right() - in.right(),
                   out.bottom() - in.bottom());
    }
    QSize whole = w->size().grownBy(m);
    QPoint centre = near && near->isVisible() ? near->frameGeometry().center() : avail.center();
    auto fit = [](int want, int lo, int hi) { return std::max(lo, std::min(want, hi)); };
    int x = fit(centre.x() - whole.width() / 2, avail.left(), avail.right() + 1 - whole.width());
    int y = fit(centre.y() - whole.height() / 2, avail.top(), avail.bottom() + 1 - whole.height());
    w->move(x, y);  // the frame's top left
  }
  HelpWindow* Find(HWND hwndInstance) const {
    auto it = windows_.find(hwndInstance);
    return it == windows_.end() ? nullptr : it->second;
  }

 private:
  // These windows have no Qt parent, so it is Forget that deletes them.
  std::map<HWND, HelpWindow*> windows_;
};

// Made before the Qt application exists, which works because it holds only an empty map until the
// first Show.
QtHelpDisplay s_qtDisplay;

}  // namespace

HelpDisplay* HelpQtDisplay() {
  return &s_qtDisplay;
}
HelpWindow* HelpQtWindow(HWND hwndInstance) {
  return s_qtDisplay.Find(hwndInstance);
}
