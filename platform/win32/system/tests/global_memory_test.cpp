// GlobalAlloc and GlobalFree: zero-filled blocks of the size asked, each
// freed once; a second free, a foreign pointer and a movable block are
// refused with their Win32 errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/system/global_memory.h"

namespace {

TEST(GlobalMemoryTest, BlocksAreZeroFilledSizedAndFreedOnce) {
  const size_t before = win32::LiveGlobalBlocks();
  // A block of the same size written and freed first, so that the zero-filled
  // one is likely to reuse dirty memory.
  HGLOBAL dirty = GlobalAlloc(GMEM_FIXED, 92);
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xCD, 92);
  EXPECT_EQ(GlobalFree(dirty), nullptr);

  HGLOBAL block = GlobalAlloc(GPTR, 92);
  ASSERT_NE(block, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (int i = 0; i < 92; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(GlobalSize(block), 92u);
  HGLOBAL empty = GlobalAlloc(GPTR, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty, block);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_EQ(win32::LiveGlobalBlocks(), before + 2);

  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalFree(empty), nullptr);
  EXPECT_EQ(win32::LiveGlobalBlocks(), before);
  SetLastError(0);
  EXPECT_EQ(GlobalFree(block), block);  // freed already
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemoryTest, ForeignPointersAndMovableBlocksAreRefused) {
  void* foreign = std::malloc(16);
  SetLastError(0);
  EXPECT_EQ(GlobalFree(foreign), foreign);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  std::free(foreign);
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
