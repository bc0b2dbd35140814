// The user profile of a test's sandbox, written and read through the
// profile store.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/os2.h"

class UserProfile {
 public:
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

  // The bytes of the file USER_INI names.
  std::string FileBytes() const {
    std::ifstream in(std::getenv("USER_INI"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};
