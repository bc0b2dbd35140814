// The system version, the probe, and remembered window positions.
#include <gtest/gtest.h>

#include <string>

#include "platform/os2.h"
#include "platform/win/driver.h"
#include "platform/wps/wpstest.h"
#include "tests/support/sandbox.h"
#include "tests/wps/testprofiles.h"

namespace {

// Exactly MAJOR.MINOR in decimal digits; anything else is the default and
// one line on standard error, said once however often the version is read.
TEST(DosQuerySysInfo, VersionFromTheSetting) {
  // An empty setting counts as unset and gives no warning. The minor part is a number, not a
  // fraction: "20.10" is minor 10. Leading zeros pass up to three digits, so "020.045" is 20.45
  // while "0030.0" is refused.
  struct {
    const char* setting;  // nullptr: unset
    ULONG major, minor;
    bool warns;
  } cases[] = {{nullptr, 20, 45, false},     {"20.0", 20, 0, false},     {"20.10", 20, 10, false},
               {"30.0", 30, 0, false},       {"", 20, 45, false},        {"2.1", 2, 1, false},
               {"255.255", 255, 255, false}, {"020.045", 20, 45, false}, {"junk", 20, 45, true},
               {"20.45x", 20, 45, true},     {"300.1", 20, 45, true},    {"20", 20, 45, true},
               {" 30.0", 20, 45, true},      {"+30.0", 20, 45, true},    {"30. 0", 20, 45, true},
               {"30.+0", 20, 45, true},      {"30.0 ", 20, 45, true},    {"-1.0", 20, 45, true},
               {".5", 20, 45, true},         {"30.", 20, 45, true},      {"0030.0", 20, 45, true},
               {"30.0.1", 20, 45, true},     {"30,0", 20, 45, true}};
  // Done once, not per case: from here on a changed setting must be noticed by the call itself,
  // and each bad value must get its own warning.
  WpsTestResetVersion();
  for (auto& c : cases) {
    const char* name = c.setting ? c.setting : "unset";
    if (c.setting)
      setenv("TALVERIN_OS2_VERSION", c.setting, 1);
    else
      unsetenv("TALVERIN_OS2_VERSION");
    // The capture spans both reads, so a warning repeated by the second read would fail the
    // comparison with a single line.
    testing::internal::CaptureStderr();
    for (int read = 0; read < 2; read++) {
      // No case expects 99, so a value the call leaves unwritten shows up.
      ULONG v[2] = {99, 99};
      ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, v, sizeof v),
                (APIRET)NO_ERROR);
      EXPECT_EQ(v[0], c.major) << name;
      EXPECT_EQ(v[1], c.minor) << name;
    }
    std::string said = testing::internal::GetCapturedStderr();
    if (c.warns) {
      // Appending c.setting needs a non-null pointer; the unset case has warns false and does not
      // come here.
      EXPECT_EQ(said, std::string("talverin: TALVERIN_OS2_VERSION=\"") + c.setting +
                          "\" is not MAJOR.MINOR (each 0 to 255); using 20.45\n")
          << name;
    } else {
      EXPECT_EQ(said, "") << name;
    }
  }
  // A value cannot drive the terminal: control characters are shown as '?'.
  setenv("TALVERIN_OS2_VERSION", "30.0\x1b]0;x\a", 1);
  testing::internal::CaptureStderr();
  ULONG v[2];
  ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, v, sizeof v), (APIRET)NO_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "talverin: TALVERIN_OS2_VERSION=\"30.0?]0;x?\" is not MAJOR.MINOR (each 0 to 255); "
            "using 20.45\n");
  unsetenv("TALVERIN_OS2_VERSION");
  // Two values are asked for, and 4 bytes hold only one of them.
  EXPECT_NE(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, v, 4), (APIRET)NO_ERROR);
  EXPECT_NE(DosQuerySysInfo(1, 1, v, sizeof v), (APIRET)NO_ERROR);
}

// Holds one abstract object record under the key "123", the hexadecimal low word of handles such
// as 0x20123. The high word is the class, which depends on the system version.
class SetObjectDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profiles.UseHomeFolders();
    ASSERT_TRUE(profiles.UseProfiles());
    ASSERT_TRUE(PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "123", "record"));
  }
  // The version a test sets is process-wide and would otherwise reach later tests.
  void TearDown() override { WpsTestResetVersion(); }
  tvtest::Sandbox profiles;
};

TEST_F(SetObjectDataTest, LaterSystemKnowsAbstractObjectsUnderClassTwo) {
  WpsTestSetVersion(20, 45);
  // Reading the last error also clears it, so the code checked next belongs to the call under
  // test.
  WinGetLastError(0);
  EXPECT_FALSE(WinSetObjectData(0x10123, "ABCDEFG=ZYXWERZG"));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(0)), WPERR_INVALID_OBJECT);
  EXPECT_TRUE(WinSetObjectData(0x20123, "ABCDEFG=ZYXWERZG"));
  // The class is right here, but there is no record "124": class and record must both match.
  EXPECT_FALSE(WinSetObjectData(0x20124, "ABCDEFG=ZYXWERZG"));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(0)), WPERR_INVALID_OBJECT);
  // The probe's setup string changes nothing.
  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", "123", &size));
  // The 6 bytes are the text "record" as SetUp stored it, without a NUL.
  EXPECT_EQ(size, 6u);
}

TEST_F(SetObjectDataTest, Version20KnowsThemUnderClassOne) {
  WpsTestSetVersion(20, 0);
  EXPECT_TRUE(WinSetObjectData(0x10123, "ABCDEFG=ZYXWERZG"));
  EXPECT_FALSE(WinSetObjectData(0x20123, "ABCDEFG=ZYXWERZG"));
}

// A driver that shows nothing, with a desktop of a chosen size.
class SmallDesktop : public WinDriver {
 public:
  bool Open() override { return true; }
  bool WaitForInput() override { return false; }
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG, ULONG) override { return MBID_ERROR; }
  void QueryDesktopSize(LONG* cx, LONG* cy) override {
    *cx = 800;
    *cy = 600;
  }
};

// Gives each test one frame window on the 800 x 600 desktop. The driver is set before
// WinInitialize and taken away after WinTerminate, and it is a member, so it outlives the window
// calls that use it.
class WindowPosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profiles.UseHomeFolders();
    ASSERT_TRUE(profiles.UseProfiles());
    WinSetDriver(&driver);
    hab = WinInitialize(0);
    ASSERT_NE(hab, 0u);
    hmq = WinCreateMsgQueue(hab, 0);
    frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Test", 0, 10, 20, 300, 100, NULLHANDLE,
                            HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(frame, 0u);
  }
  void TearDown() override {
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    WinSetDriver(nullptr);
  }
  SWP Pos() {
    SWP swp{};
    WinQueryWindowPos(frame, &swp);
    return swp;
  }
  tvtest::Sandbox profiles;
  SmallDesktop driver;
  // The handles start at 0 because TearDown runs even when an ASSERT in SetUp has stopped it
  // halfway.
  HAB hab = 0;
  HMQ hmq = 0;
  HWND frame = 0;
};

TEST_F(WindowPosTest, StoredAndRestored) {
  EXPECT_FALSE(WinRestoreWindowPos("TALVERIN", "MAINPOS", frame)) << "nothing stored yet";
  ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 120, 80, 310, 110, SWP_MOVE | SWP_SIZE));
  ASSERT_TRUE(WinStoreWindowPos("TALVERIN", "MAINPOS", frame));
  // Moved and resized away from the stored place, so a restore that does nothing cannot pass.
  ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 0, 0, 50, 50, SWP_MOVE | SWP_SIZE));
  ASSERT_TRUE(WinRestoreWindowPos("TALVERIN", "MAINPOS", frame));
  SWP swp = Pos();
  EXPECT_EQ(swp.x, 120);
  EXPECT_EQ(swp.y, 80);
  EXPECT_EQ(swp.cx, 310);
  EXPECT_EQ(swp.cy, 110);
  EXPECT_FALSE(WinRestoreWindowPos("TALVERIN", "OTHERPOS", frame));
}

TEST_F(WindowPosTest, PlaceOffTheDesktopIsBroughtBack) {
  // The size is limited first, then the place. In the first case x becomes 800 - 300 = 500 and y
  // 600 - 100 = 500; negative places become 0. In the last the size shrinks to 800 x 600, which
  // leaves only 0, 0.
  struct {
    LONG x, y, cx, cy;      // stored
    LONG ex, ey, ecx, ecy;  // applied on an 800 x 600 desktop
  } cases[] = {
      {1500, 900, 300, 100, 500, 500, 300, 100},
      {-400, -300, 300, 100, 0, 0, 300, 100},
      {700, 550, 300, 100, 500, 500, 300, 100},
      {10, 10, 2000, 1000, 0, 0, 800, 600},
  };
  for (auto& c : cases) {
    std::string v;
    // Builds the stored form by hand: x, y, cx and cy as 32-bit numbers, low byte first, 16 bytes
    // in all. For example, -400 is 0xFFFFFE70 and is stored as 70 FE FF FF.
    for (LONG n : {c.x, c.y, c.cx, c.cy}) {
      for (int i = 0; i < 4; i++) v.push_back((char)(((ULONG)n >> (8 * i)) & 0xFF));
    }
    ASSERT_TRUE(PutValue(HINI_USERPROFILE, "TALVERIN", "MAINPOS", v));
    ASSERT_TRUE(WinRestoreWindowPos("TALVERIN", "MAINPOS", frame));
    SWP swp = Pos();
    EXPECT_EQ(swp.x, c.ex) << c.x;
    EXPECT_EQ(swp.y, c.ey) << c.y;
    EXPECT_EQ(swp.cx, c.ecx);
    EXPECT_EQ(swp.cy, c.ecy);
  }
}

TEST_F(WindowPosTest, ValueOfAnotherFormIsNotApplied) {
  ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 33, 44, 200, 90, SWP_MOVE | SWP_SIZE));
  // The first value is too short with 5 bytes, the second too long with 20. The third has the
  // right 16 bytes but describes a window of no width and height.
  for (std::string v : {std::string("short"), std::string(20, '\x01'), std::string(16, '\0')}) {
    ASSERT_TRUE(PutValue(HINI_USERPROFILE, "TALVERIN", "MAINPOS", v));
    EXPECT_FALSE(WinRestoreWindowPos("TALVERIN", "MAINPOS", frame));
    // The window must still be where it was put before the loop, not merely get a FALSE result.
    EXPECT_EQ(Pos().x, 33);
  }
}

}  // namespace
