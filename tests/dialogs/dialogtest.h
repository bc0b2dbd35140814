// The frame of every dialog test: a profile pair in a fresh folder (the
// demo or one built by the test), the test driver, the window system.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os2.h"
#include "tests/dialogs/fixture.h"
#include "tests/dialogs/testdriver.h"
#include "tests/support/sandbox.h"

class DialogTest : public ::testing::Test {
 protected:
  // Writes the demo pair into the folder; a test that builds its own
  // profiles calls UseProfiles instead, before Start.
  void UseDemo();
  void UseProfiles(const Profile& user, const Profile& system);
  // Points the store at the pair and brings the window system up.
  void Start();
  void TearDown() override;

  // Runs the associations dialog (opened at an entry and an association
  // when given) through the queued steps; fails the test on any step not
  // taken, box not answered, or steps left over.
  ULONG Run(PCSZ pszApp, PCSZ pszSelect = nullptr, ULONG ulPosition = 0);
  // The same checks after a run of any other dialog.
  void ExpectScriptDone();

  // A step that checks which dialog's modal loop runs innermost.
  void CheckTopDialog(ULONG id);

  // A step: another program writes a value of the user profile, in a
  // process of its own, while a dialog is open.
  void AnotherProgramWrites(const std::string& app, const std::string& key,
                            const std::string& value);

  IniFile UserProfile();  // the user profile as it is on disk now
  std::string UserValue(const std::string& app, const std::string& key);
  bool UserHas(const std::string& app, const std::string& key);
  // Every application but "TALVERIN" (window positions), serialized: equal
  // strings mean the same applications, keys and values in the same order.
  std::string UserDataWithoutPositions();

  tvtest::Sandbox dir;
  TestDriver drv;
  bool started = false;
};

// The decimal handle texts, NUL-terminated, of an association value.
std::string Handles(std::initializer_list<HOBJECT> handles);
