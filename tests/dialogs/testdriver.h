// A headless input source for the dialog tests: the user's actions are a
// list of steps taken one at a time whenever a loop waits, and message
// boxes are answered from a list of answers, each box recorded.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/win/driver.h"

struct BoxSeen {
  HWND owner;
  std::string text;
  std::string caption;
  ULONG style;
};

class TestDriver : public WinDriver {
 public:
  bool Open() override { return true; }
  bool WaitForInput() override;
  ULONG MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                   ULONG flStyle) override;
  void SetPointer(LONG sptr) override { pointers.push_back(sptr); }

  // A step returns false when it could not be taken; the reason is kept.
  void Step(std::string what, std::function<bool()> fn) {
    steps.push_back({std::move(what), std::move(fn)});
  }
  void Answer(ULONG mbid) { answers.push_back(mbid); }

  // Steps on the dialog whose modal loop runs innermost.
  void Click(ULONG id);
  void Select(ULONG idList, const std::string& text);  // by item text
  void SelectAt(ULONG idList, LONG index);
  void Type(ULONG idEntry, const std::string& text);
  void CloseDialog();  // the close box of the innermost dialog
  // Runs fn on the innermost dialog, in order with the other steps.
  void Check(std::function<void(HWND)> fn);

  struct StepRec {
    std::string what;
    std::function<bool()> fn;
  };
  std::deque<StepRec> steps;
  std::deque<ULONG> answers;
  std::vector<BoxSeen> boxes;
  std::vector<LONG> pointers;
  std::vector<std::string> failures;  // steps not taken, boxes nobody answered
  bool ranOut = false;                // a loop waited with no step left
};

// Texts of a list box's items, in list order.
std::vector<std::string> ListTexts(HWND hwndDlg, ULONG idList);
// Selected index of a list box (LIT_NONE when none).
LONG ListSelection(HWND hwndDlg, ULONG idList);
// "1" or "0" per control, in the order given: which of them are enabled.
std::string EnabledStates(HWND hwndDlg, std::initializer_list<ULONG> ids);
