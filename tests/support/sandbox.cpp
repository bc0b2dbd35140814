/*
 * Gives a test its own temporary folder and points the environment at files in it. A Sandbox
 * enters its folder in a process-wide list, and either its destructor or the exit handler removes
 * the tree, whichever runs first. The list is guarded by a mutex, but environment variables belong
 * to the whole process and are not guarded. UseProfiles and UseHomeFolders leave theirs set, while
 * ScopedEnv restores what it changed.
 */
#include "tests/support/sandbox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/prf/prftest.h"
#include "tests/emptyprofile.h"

namespace tvtest {

std::string IniFixture(const std::string& name) {
  return std::string(TALVERIN_TESTDATA_DIR) + "/ini/" + name;
}

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow symbolic links, so a link is unlinked itself and the tree it points to
  // stays.
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  chmod(path.c_str(), 0700);  // a test may have made it read-only
  std::vector<std::string> names;
  // The names are gathered and the folder closed before anything is removed, so deleting does not
  // disturb readdir and deep trees do not hold a descriptor per level.
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& name : names) RemoveTree(path + "/" + name);
  rmdir(path.c_str());
}

namespace {

// The folders of the sandboxes alive, each with the process that made it, so
// that a process that calls exit() with sandboxes alive (a death test's
// child) leaves nothing behind either, while a forked child that exits never
// removes its parent's folders. _Exit skips this, as it skips everything.
struct LiveFolders {
  std::mutex mutex;
  std::vector<std::pair<pid_t, std::string>> folders;
};

void RemoveLeftovers();

LiveFolders& Live() {
  // The static's initializer runs once, even with several threads, so the exit handler is
  // registered a single time, with the first folder.
  static LiveFolders* live = [] {
    std::atexit(RemoveLeftovers);
    return new LiveFolders;  // never destroyed: a sandbox may outlive static objects
  }();
  return *live;
}

void RemoveLeftovers() {
  LiveFolders& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  for (const auto& [pid, path] : live.folders)
    if (pid == getpid()) RemoveTree(path);
  live.folders.clear();
}

}  // namespace

Sandbox::Sandbox() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/talverin-test-XXXXXX";
  // mkdtemp replaces the X's in tmpl itself, so the real name is there only after the call. On
  // failure path_ stays empty and nothing is listed.
  if (!mkdtemp(tmpl.data())) return;
  path_ = tmpl;
  LiveFolders& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.folders.emplace_back(getpid(), path_);
}

Sandbox::~Sandbox() {
  // The store is reset while its profiles still exist, and before the early return.
  if (storeBound_) PrfTestReset();
  if (path_.empty()) return;
  RemoveTree(path_);
  LiveFolders& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  for (auto at = live.folders.begin(); at != live.folders.end(); ++at)
    if (at->second == path_) {
      live.folders.erase(at);
      break;
    }
}

std::string Sandbox::file(const std::string& name) const {
  if (name.empty()) return path_;
  if (name[0] == '/') return name;
  return path_ + "/" + name;
}

bool Sandbox::PlaceIni(const std::string& name, const std::string& as) const {
  std::ifstream in(IniFixture(name), std::ios::binary);
  // Checked before the target is opened, so a missing fixture does not truncate a file already
  // there.
  if (!in) return false;
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::ofstream out(file(as.empty() ? name : as), std::ios::binary | std::ios::trunc);
  out << bytes.str();
  // Buffered bytes may fail only when they are flushed, so the stream is tested after that.
  return bool(out.flush());
}

bool Sandbox::UseProfiles(const std::string& user, const std::string& system) {
  setenv("USER_INI", file(user).c_str(), 1);
  setenv("SYSTEM_INI", file(system).c_str(), 1);
  bool made = MakeEmptyProfile(file(user));
  // The call stands before made, so the second profile is attempted even if the first failed.
  made = MakeEmptyProfile(file(system)) && made;
  PrfTestReset();
  storeBound_ = true;
  return made;
}

void Sandbox::UseHomeFolders(const std::string& data, const std::string& state) const {
  setenv("XDG_DATA_HOME", file(data).c_str(), 1);
  setenv("XDG_STATE_HOME", file(state).c_str(), 1);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  // Keeps a variable that was set but empty apart from one that was unset. The old text is copied
  // before setenv, which may invalidate the pointer from getenv.
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace tvtest
