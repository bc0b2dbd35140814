// A user and a system profile in a temporary folder of their own, made and
// read through the profile store; the real data folder is never touched.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "os2.h"
#include "platform/prf/prftest.h"
#include "tests/emptyprofile.h"

class ProfileSandbox {
 public:
  ProfileSandbox() {
    char tmpl[] = "/tmp/talverin-h3-XXXXXX";
    dir_ = mkdtemp(tmpl);
    userIni_ = dir_ + "/OS2.INI";
    setenv("USER_INI", userIni_.c_str(), 1);
    setenv("SYSTEM_INI", (dir_ + "/OS2SYS.INI").c_str(), 1);
    MakeEmptyProfile(userIni_);
    MakeEmptyProfile(dir_ + "/OS2SYS.INI");
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    PrfTestReset();
  }
  ~ProfileSandbox() {
    PrfTestReset();
    std::filesystem::remove_all(dir_);
  }

  void Put(const std::string& app, const std::string& key, const std::string& value) {
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, app.c_str(), key.c_str(), value.data(),
                                    (ULONG)value.size()))
        << app << " / " << key;
  }

  // The value of a key, or nothing when it is not there.
  std::optional<std::string> Get(const std::string& app, const std::string& key) {
    ULONG cb = 0;
    if (!PrfQueryProfileSize(HINI_USERPROFILE, app.c_str(), key.c_str(), &cb)) return std::nullopt;
    std::string value(cb, '\0');
    if (cb && !PrfQueryProfileData(HINI_USERPROFILE, app.c_str(), key.c_str(), value.data(), &cb))
      return std::nullopt;
    value.resize(cb);
    return value;
  }

  // The key names of an application in their order.
  std::string Keys(const std::string& app) {
    ULONG cb = 0;
    if (!PrfQueryProfileSize(HINI_USERPROFILE, app.c_str(), NULL, &cb)) return "";
    std::string list(cb, '\0');
    PrfQueryProfileData(HINI_USERPROFILE, app.c_str(), NULL, list.data(), &cb);
    list.resize(cb);
    std::string out;
    for (size_t at = 0; at < list.size() && list[at];) {
      size_t end = list.find('\0', at);
      if (!out.empty()) out += ",";
      out += list.substr(at, end - at);
      at = end + 1;
    }
    return out;
  }

  std::string FileBytes() const {
    std::ifstream in(userIni_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string dir_;
  std::string userIni_;
};
