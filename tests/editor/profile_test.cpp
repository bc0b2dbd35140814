// The two profile readers over a real profile file.
#include "wpdata/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/prf/prftest.h"
#include "tests/editor/userprofile.h"
#include "tests/msg/boxrecorder.h"
#include "tests/support/sandbox.h"

namespace {

using namespace std::string_literals;

class ProfileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.UseProfiles());
    sandbox.UseHomeFolders();
  }

  // Members are destroyed in reverse order, so the sandbox outlives the profile and the box
  // session.
  tvtest::Sandbox sandbox;
  UserProfile profile;
  BoxSession session;
  // This refers into session, so it has to be declared after it.
  std::vector<RecordedBox>& boxes = session.driver.boxes;
};

// Takes over the block a reader returned: copies its cb bytes, NULs included, and frees it. The
// pointer is dead afterwards, and callers check it for null first.
std::string Block(PBYTE pb, ULONG cb) {
  std::string s(reinterpret_cast<char*>(pb), cb);
  free(pb);
  return s;
}

TEST_F(ProfileReaderTest, ReadsAValueWhole) {
  std::string value =
      "196613\0"s
      "66001\0"s;
  profile.Put("PMWP_ASSOC_TYPE", "Plain Text", value);
  profile.Put("PMWP_ASSOC_TYPE", "One", "\0"s);
  ULONG cb = 0;
  PBYTE pb = GetProfileData("PMWP_ASSOC_TYPE", "Plain Text", HINI_USERPROFILE, &cb);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(Block(pb, cb), value);

  // A value of one NUL has a size of 1, so it is read like other data and raises no message box.
  pb = GetProfileData("PMWP_ASSOC_TYPE", "One", HINI_USERPROFILE, &cb);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(cb, 1u);
  EXPECT_EQ(Block(pb, cb), "\0"s);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProfileReaderTest, ReadsTheKeyNameList) {
  profile.Put("PM_Abstract:Objects", "A", "x");
  ULONG cb = 0;
  PBYTE pb = GetAllProfileNames("PM_Abstract:Objects", HINI_USERPROFILE, &cb);
  ASSERT_NE(pb, nullptr);
  // The name, its NUL and the NUL that ends the list make 3 bytes.
  EXPECT_EQ(cb, 3u);
  EXPECT_EQ(Block(pb, cb), "A\0\0"s);

  profile.Put("PM_Abstract:Objects", "1A2B", "y");
  pb = GetAllProfileNames("PM_Abstract:Objects", HINI_USERPROFILE, &cb);
  ASSERT_NE(pb, nullptr);
  // The names come in the order they were written; sorted by character code, 1A2B would stand
  // first. The literal is split because \0 followed by 1 would form an octal escape.
  EXPECT_EQ(Block(pb, cb),
            "A\0"
            "1A2B\0\0"s);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProfileReaderTest, AbsenceIsSilent) {
  // One existing entry lets the lookups below fail in different ways: an application that is not
  // there, a missing key, and a key that exists only under another application.
  profile.Put("PMWP_ASSOC_TYPE", "Plain Text", "1\0"s);
  ULONG cb = 0;
  EXPECT_EQ(GetAllProfileNames("PMWP_ASSOC_FILTER", HINI_USERPROFILE, &cb), nullptr);
  EXPECT_EQ(GetProfileData("PMWP_ASSOC_TYPE", "Missing", HINI_USERPROFILE, &cb), nullptr);
  EXPECT_EQ(GetProfileData("PMWP_ASSOC_FILTER", "Plain Text", HINI_USERPROFILE, &cb), nullptr);
  EXPECT_EQ(GetProfileData("PM_Workplace:ActiveHandles", "HandlesAppName", HINI_SYSTEMPROFILE, &cb),
            nullptr);
  EXPECT_TRUE(boxes.empty());
}

// No block is made for a size of 0: a message that the value is empty
// (not that memory ran out), under the reader's own name.
TEST_F(ProfileReaderTest, ValueOfNoBytesIsReported) {
  profile.Put("PMWP_ASSOC_TYPE", "Empty", "");
  // The non-zero start shows that the empty result does not stem from the caller's own variable.
  ULONG cb = 99;
  EXPECT_EQ(GetProfileData("PMWP_ASSOC_TYPE", "Empty", HINI_USERPROFILE, &cb), nullptr);
  // Stops the test here when there is no box, since the next lines index the first one.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "GetProfileData");
  EXPECT_EQ(boxes[0].text, "The profile data is empty!");
  EXPECT_EQ(boxes[0].style, 48u);
}

// A profile that cannot be read at all would look empty: the readers say
// so once for the run, naming the file, and return none.
TEST_F(ProfileReaderTest, UnreadableProfileIsReportedOnce) {
  std::string path = std::string(getenv("USER_INI"));
  FILE* f = fopen(path.c_str(), "wb");
  fputs("not a profile", f);
  // Closing flushes the text to disk; before that the readers could still find an empty file.
  fclose(f);
  PrfTestReset();
  ULONG cb = 0;
  EXPECT_EQ(GetAllProfileNames("PMWP_ASSOC_TYPE", HINI_USERPROFILE, &cb), nullptr);
  EXPECT_EQ(GetProfileData("PMWP_ASSOC_TYPE", "x", HINI_USERPROFILE, &cb), nullptr);
  // Two different readers failed but only one box came up, so they share the record of having
  // reported. The caption is that of the reader called first.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "GetAllProfileNames");
  // rfind with position 0 tests for a prefix, leaving the rest of the message free.
  EXPECT_EQ(boxes[0].text.rfind("Error while retrieving profile data!\n", 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find(path), std::string::npos) << boxes[0].text;
}

}  // namespace
