/*
 * Sets up the profiles, environment and window system a dialog test needs, and reads back what the
 * dialog left on disk. The profiles are written before Start, and the script is queued on drv
 * before Run opens the dialog. CheckTopDialog and AnotherProgramWrites only queue steps too, so
 * they take effect in their place among the clicks and answers.
 */
#include "tests/dialogs/dialogtest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "editor/assocdlg.h"
#include "msg/globals.h"
#include "platform/prf/prftest.h"
#include "platform/win/winstate.h"
#include "platform/wps/demo.h"
#include "res/resources.h"
#include "wpdata/names.h"

void DialogTest::UseDemo() {
  std::string error;
  ASSERT_TRUE(WpsWriteDemoProfiles(dir.path(), &error)) << error;
}

void DialogTest::UseProfiles(const Profile& user, const Profile& system) {
  ASSERT_TRUE(user.Write(dir.file("OS2.INI")));
  ASSERT_TRUE(system.Write(dir.file("OS2SYS.INI")));
}

void DialogTest::Start() {
  setenv("USER_INI", dir.file("OS2.INI").c_str(), 1);
  setenv("SYSTEM_INI", dir.file("OS2SYS.INI").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
  unsetenv("TALVERIN_DRIVES");
  PrfTestReset();
  FreeHandlesBlock();  // process-wide: a block cached by an earlier test must not count
  RegisterProgramResources();
  WinSetDriver(&drv);
  hab = WinInitialize(0);
  ASSERT_NE(hab, NULLHANDLE);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, NULLHANDLE);
  // Set last, so that TearDown destroys the queue and terminates hab only when both exist.
  started = true;
}

void DialogTest::TearDown() {
  if (started) {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }
  // drv is a member and dies with the fixture, so its address must not stay registered.
  WinSetDriver(nullptr);
  hab = NULLHANDLE;
  hmq = NULLHANDLE;
  PrfTestReset();
}

ULONG DialogTest::Run(PCSZ pszApp, PCSZ pszSelect, ULONG ulPosition) {
  ULONG result = EditAssociations(HWND_DESKTOP, pszApp, pszSelect, ulPosition);
  ExpectScriptDone();
  return result;
}

void DialogTest::ExpectScriptDone() {
  EXPECT_TRUE(drv.failures.empty()) << ::testing::PrintToString(drv.failures);
  // The streamed text is evaluated only on failure, so front() is not called on an empty queue.
  EXPECT_TRUE(drv.steps.empty()) << drv.steps.size()
                                 << " steps left, next: " << drv.steps.front().what;
  EXPECT_TRUE(drv.answers.empty()) << drv.answers.size() << " answers left";
}

void DialogTest::CheckTopDialog(ULONG id) {
  drv.Check([id](HWND dlg) {
    const WINREC* r = WinStateFind(dlg);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, id);
  });
}

void DialogTest::AnotherProgramWrites(const std::string& app, const std::string& key,
                                      const std::string& value) {
  // Captures copies, because the step runs after this function has returned.
  drv.Step("another program writes " + key, [app, key, value] {
    pid_t pid = fork();
    if (pid == 0) {
      PrfTestReset();
      // _exit ends the child without the exit handlers and stdio buffers it inherited from the
      // test process.
      _exit(PrfWriteProfileData(HINI_USERPROFILE, app.c_str(), key.c_str(), value.data(),
                                ULONG(value.size()))
                ? 0
                : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  });
}

IniFile DialogTest::UserProfile() {
  IniFile ini;
  EXPECT_TRUE(ReadProfile(dir.file("OS2.INI"), &ini));
  return ini;
}

// A missing key fails the test and gives an empty string; UserHas is for keys that may be absent.
std::string DialogTest::UserValue(const std::string& app, const std::string& key) {
  std::string value;
  EXPECT_TRUE(ProfileValue(UserProfile(), app, key, &value)) << app << "/" << key;
  return value;
}

bool DialogTest::UserHas(const std::string& app, const std::string& key) {
  std::string value;
  return ProfileValue(UserProfile(), app, key, &value);
}

std::string DialogTest::UserDataWithoutPositions() {
  IniFile ini = UserProfile();
  // Removes them from the parsed copy; the file keeps its positions.
  IniDeleteApp(ini, "TALVERIN");
  std::string bytes;
  EXPECT_TRUE(IniSerialize(ini, &bytes));
  return bytes;
}

std::string Handles(std::initializer_list<HOBJECT> handles) {
  return AssocValue(handles);
}
