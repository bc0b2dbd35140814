// A private folder for a test's files, and the environment that points the
// program at profiles in it, so that no test touches the user's own files
// or another test's.
#pragma once

#include <string>

namespace tvtest {

// The path of a profile fixture in the repository (tests/data/ini/NAME).
std::string IniFixture(const std::string& name);

// Removes a folder tree, read-only folders in it too; quietly does nothing
// for a missing one.
void RemoveTree(const std::string& path);

// A fresh folder under $TMPDIR (else /tmp), made by mkdtemp so that only
// this test uses it, and removed with everything in it at the end of the
// scope, or when the process calls exit() first. path() is empty when the
// folder could not be made.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& path() const { return path_; }
  // A path inside the folder; "" names the folder itself and an absolute
  // path is taken as it is.
  std::string file(const std::string& name) const;

  // Copies the fixture tests/data/ini/NAME to file(as), or under its own
  // name, as a writable file; false when it cannot be read or written.
  bool PlaceIni(const std::string& name, const std::string& as = "") const;

  // Points USER_INI and SYSTEM_INI at file(user) and file(system), writes an
  // empty profile where none is (the program never makes them, a user's
  // system always has both) and makes the store bind them afresh; the store
  // is reset again when the sandbox goes. False when a profile cannot be
  // written.
  bool UseProfiles(const std::string& user = "OS2.INI", const std::string& system = "OS2SYS.INI");

  // Points XDG_DATA_HOME and XDG_STATE_HOME at file(data) and file(state),
  // so that the program's data folder and its backups are made here.
  void UseHomeFolders(const std::string& data = "data", const std::string& state = "state") const;

 private:
  std::string path_;
  bool storeBound_ = false;
};

// Sets an environment variable for the scope, and then puts back what was
// there before (or unsets it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_;
  std::string old_;
};

}  // namespace tvtest
