/*
 * Looks up an embedded resource by name and compares its size and bytes with the sample file on
 * disk, then checks that an unknown name gives null and that the library path contains this test
 * program's name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Platform.h"

TEST(Resources, EmbeddedFileIsRegisteredByteForByte) {
  const Resources::TResource* r = Resources::Find("TESTSAMPLE");
  ASSERT_NE(r, nullptr);
  std::ifstream f(TALVARA_SAMPLE_FILE, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(r->Size, expected.size());
  EXPECT_EQ(std::memcmp(r->Data, expected.data(), r->Size), 0);
  EXPECT_EQ(Resources::Find("NOSUCHRESOURCE"), nullptr);
}

TEST(Platform, LibraryPathNamesThisBinary) {
  const std::string path = Platform::LibraryPath();
  EXPECT_NE(path.find("test_resources"), std::string::npos) << path;
}
