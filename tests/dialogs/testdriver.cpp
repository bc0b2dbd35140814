/*
 * Plays a scripted user against modal dialogs. The methods named after an action only queue a
 * closure, and no window is touched until WaitForInput takes that closure from the front of the
 * queue. Each closure looks up the innermost modal dialog when it runs, so a test can queue steps
 * for a dialog that is not open yet. Message boxes take their replies from a queue of their own.
 * Refused steps, missing steps and unanswered boxes collect in failures, which the test has to
 * inspect.
 */
#include "tests/dialogs/testdriver.h"

#include "platform/win/input.h"
#include "platform/win/winstate.h"

bool TestDriver::WaitForInput() {
  if (steps.empty()) {
    ranOut = true;
    HWND active = WinStateModalDialog();
    const WINREC* r = WinStateFind(active);
    failures.push_back("no step left while waiting in " +
                       (r ? "\"" + r->text + "\"" : "no dialog"));
    return false;
  }
  // The step leaves the queue before it runs: its action may open a dialog whose own loop waits
  // here again, and that nested call must find the next step in front.
  StepRec step = std::move(steps.front());
  steps.pop_front();
  if (!step.fn()) failures.push_back("step not taken: " + step.what);
  return true;
}

ULONG TestDriver::MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                             ULONG flStyle) {
  // A null text or caption is recorded as an empty string, because a std::string must not be built
  // from a null pointer.
  boxes.push_back({hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "", flStyle});
  if (answers.empty()) {
    failures.push_back("unanswered box: " + boxes.back().text);
    return MBID_ERROR;
  }
  ULONG answer = answers.front();
  answers.pop_front();
  return answer;
}

void TestDriver::Click(ULONG id) {
  Step("click " + std::to_string(id),
       [id] { return InpClickButton(WinWindowFromID(WinStateModalDialog(), id)) != FALSE; });
}

void TestDriver::Select(ULONG idList, const std::string& text) {
  Step("select \"" + text + "\" in " + std::to_string(idList), [idList, text] {
    HWND list = WinWindowFromID(WinStateModalDialog(), idList);
    const WINLISTITEMS& items = WinStateListItems(list);
    // The first item with exactly this text is taken; without a match the step counts as not
    // taken.
    for (size_t i = 0; i < items.size(); i++)
      if (items[i].text == text) return InpSelectListItem(list, (LONG)i) != FALSE;
    return false;
  });
}

void TestDriver::SelectAt(ULONG idList, LONG index) {
  Step("select item " + std::to_string(index) + " in " + std::to_string(idList), [idList, index] {
    return InpSelectListItem(WinWindowFromID(WinStateModalDialog(), idList), index) != FALSE;
  });
}

void TestDriver::Type(ULONG idEntry, const std::string& text) {
  Step("type \"" + text + "\" into " + std::to_string(idEntry), [idEntry, text] {
    return InpTypeText(WinWindowFromID(WinStateModalDialog(), idEntry), text.c_str()) != FALSE;
  });
}

void TestDriver::CloseDialog() {
  Step("close", [] { return InpCloseWindow(WinStateModalDialog()) != FALSE; });
}

void TestDriver::Check(std::function<void(HWND)> fn) {
  Step("check", [fn] {
    fn(WinStateModalDialog());
    return true;
  });
}

std::vector<std::string> ListTexts(HWND hwndDlg, ULONG idList) {
  std::vector<std::string> texts;
  for (const WINLISTITEM& item : WinStateListItems(WinWindowFromID(hwndDlg, idList)))
    texts.push_back(item.text);
  return texts;
}

LONG ListSelection(HWND hwndDlg, ULONG idList) {
  return (LONG)LONGFROMMR(
      WinSendDlgItemMsg(hwndDlg, idList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
}

std::string EnabledStates(HWND hwndDlg, std::initializer_list<ULONG> ids) {
  std::string s;
  for (ULONG id : ids) s += WinIsWindowEnabled(WinWindowFromID(hwndDlg, id)) ? '1' : '0';
  return s;
}
