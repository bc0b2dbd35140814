// The thread's error information, and starting without a usable driver.
#include "tests/win/wintest.h"

namespace {

TEST(ErrorInfo, BlockHoldsBothDetailTextsWhereTheReporterReadsThem) {
  PlatSetLastError(SEVERITY_ERROR, WPERR_INVALID_OBJECT, "WinSetObjectData", "no object 0x20012");
  // The first call hands out the recorded error and clears it, so the block is fetched once and
  // each check works on that one copy.
  PERRINFO p = WinGetErrorInfo(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cbFixedErrInfo, sizeof(ERRINFO));
  EXPECT_EQ(p->idError, MAKEERRORID(SEVERITY_ERROR, WPERR_INVALID_OBJECT));
  // The bare number pins the code itself; the comparison above would still pass if the constant's
  // definition changed.
  EXPECT_EQ(ERRORIDERROR(p->idError), 5897u);
  EXPECT_EQ(p->cDetailLevel, 2u);
  const char* base = reinterpret_cast<const char*>(p);
  USHORT offs[2];
  // offaoffszMsg leads to an array of USHORT offsets, each counted from the start of the block.
  // Copying them out avoids assuming that the array is aligned.
  memcpy(offs, base + p->offaoffszMsg, sizeof offs);
  const char* first = base + offs[0];
  EXPECT_STREQ(first, "WinSetObjectData");
  EXPECT_STREQ(first + strlen(first) + 1, "no object 0x20012")
      << "the second text right behind the first";
  EXPECT_EQ(base + offs[1], first + strlen(first) + 1);
  // The added 1 takes in the terminator, so the binary data may begin right behind the second text
  // but not inside it.
  EXPECT_GE(p->offBinaryData, offs[1] + strlen(base + offs[1]) + 1) << "texts inside the block";
  EXPECT_TRUE(WinFreeErrorInfo(p));
  EXPECT_EQ(WinGetErrorInfo(0), nullptr) << "read once, then cleared";
  EXPECT_EQ(WinGetLastError(0), 0u);
}

TEST(ErrorInfo, EmptyDetailsStillGiveTwoTexts) {
  // A null detail and an empty one must look alike to the reader: two terminators in a row, the
  // second text at off + 1.
  PlatSetLastError(SEVERITY_WARNING, PMERR_INVALID_HWND, nullptr, "");
  PERRINFO p = WinGetErrorInfo(0);
  ASSERT_NE(p, nullptr);
  const char* base = reinterpret_cast<const char*>(p);
  USHORT off;
  memcpy(&off, base + p->offaoffszMsg, sizeof off);
  EXPECT_STREQ(base + off, "");
  EXPECT_STREQ(base + off + 1, "");
  WinFreeErrorInfo(p);
  EXPECT_FALSE(WinFreeErrorInfo(nullptr));
}

TEST(ErrorInfo, LastErrorGivesTheIdAndClears) {
  PlatSetLastError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, "PrfWriteProfileData", "x");
  ERRORID id = WinGetLastError(0);
  EXPECT_EQ(ERRORIDERROR(id), PMERR_INI_WRITE_FAIL);
  EXPECT_EQ(ERRORIDSEV(id), SEVERITY_ERROR);
  EXPECT_EQ(WinGetLastError(0), 0u);
}

class FailingDriver : public ScriptDriver {
 public:
  bool Open() override { return false; }
};

TEST(Initialize, NeedsADriverThatOpens) {
  WinSetDriver(nullptr);
  EXPECT_EQ(WinInitialize(0), 0u);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "t", "c", 0, MB_OK), (ULONG)MBID_ERROR);
  // This driver is present but fails to open, and must be refused just as the null one was.
  FailingDriver d;
  WinSetDriver(&d);
  EXPECT_EQ(WinInitialize(0), 0u);
  EXPECT_EQ(WinCreateMsgQueue(0, 0), 0u);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "t", "c", 0, MB_OK), (ULONG)MBID_ERROR);
  EXPECT_TRUE(d.MessageBoxes().empty());
  // The driver is a local object, so the library must let go of it before the test returns.
  WinSetDriver(nullptr);
  PlatClearLastError();
}

}  // namespace
