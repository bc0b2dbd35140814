// The help window for a person: "Talverin Help" with the panel's title and
// text, links, back and forward, the index, and the panel on using help.
// One window per help instance, reused for every request; it never blocks
// the program.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/help/helpdisplay.h"

class QPushButton;
class QTextBrowser;
class QUrl;

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(const HELPVIEW& view);

  // Shows idPanel (a panel, HELPPANEL_INDEX or HELPPANEL_USING) as a new
  // step of the history, dropping the steps ahead of the current one.
  void ShowPanel(ULONG idPanel);

  ULONG CurrentPanel() const;  // 0 before the first panel
  bool CanGoBack() const;
  bool CanGoForward() const;
  QTextBrowser* Browser() const { return browser_; }

 public slots:
  void Back();
  void Forward();
  void ShowIndex();
  void ShowUsingHelp();

 private slots:
  void FollowLink(const QUrl& url);

 private:
  void Render();

  HELPVIEW view_;
  std::vector<ULONG> history_;
  size_t pos_ = 0;  // index of the current step in history_
  QTextBrowser* browser_;
  QPushButton* back_;
  QPushButton* forward_;
  QPushButton* index_;
  QPushButton* using_;
};

// The Qt display of the Help Manager: set it with HelpSetDisplay once the
// Qt application exists.
HelpDisplay* HelpQtDisplay();

// The help window of the instance, or null while none was opened (tests).
HelpWindow* HelpQtWindow(HWND hwndInstance);
