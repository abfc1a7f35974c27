// Which pages a reader fetches after the first 256 bytes.
#include <gtest/gtest.h>

#include <vector>

#include "BravikModule.h"
#include "bravik_testing/module_images.h"

namespace {

using bravik::test::cmisImage;
using bravik::test::ModuleImage;
using bravik::test::qsfpImage;
using bravik::test::sfpImage;

constexpr std::uint8_t kUnwritten = 0xEE;

TEST(PlanRead, PagesAndDiagnosticsPerKindOfMemory) {
  struct Case {
    const char* name;
    ModuleImage image;
    std::vector<std::uint8_t> pages;
    std::uint8_t readDiagnostics;
  };
  ModuleImage sfpWithout = sfpImage({.copper = true});
  const std::vector<Case> cases = {
      {"SFF-8472 with diagnostics", sfpImage({}), {}, 1},
      {"SFF-8472 without", sfpWithout, {}, 0},
      {"SFF-8636 paged", qsfpImage(false), {0x01, 0x02, 0x03}, 0},
      {"SFF-8636 flat", qsfpImage(true), {}, 0},
      {"CMIS paged", cmisImage(false), {0x01, 0x02, 0x10, 0x11}, 0},
      {"CMIS flat", cmisImage(true), {}, 0},
  };
  for (const auto& [name, image, expectedPages, expectedDiagnostics] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> pages(8, kUnwritten);
    std::uint8_t readDiagnostics = kUnwritten;
    // Only the first 256 bytes are the reader's when it plans.
    const int32_t count = BravikModule_PlanRead(image.data(), 256, pages.data(), 8, &readDiagnostics);
    ASSERT_EQ(count, static_cast<int32_t>(expectedPages.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(pages.begin(), pages.begin() + count), expectedPages);
    EXPECT_EQ(pages[static_cast<std::size_t>(count)], kUnwritten);
    EXPECT_EQ(readDiagnostics, expectedDiagnostics);
  }
}

TEST(PlanRead, RefusesWhatItCannotPlanAndWritesNothing) {
  const ModuleImage cmis = cmisImage(false);
  const ModuleImage unknown(256, 0x42);
  struct Case {
    const char* name;
    const std::uint8_t* bytes;
    std::uint32_t length;
    std::uint32_t capacity;
    bool diagnosticsPointer;
  };
  const std::vector<Case> cases = {
      {"fewer than 256 bytes", cmis.data(), 255, 8, true},
      {"no bytes", nullptr, 256, 8, true},
      {"no place for the diagnostics answer", cmis.data(), 256, 8, false},
      {"an identifier it does not know", unknown.data(), 256, 8, true},
      {"room for fewer pages than the plan", cmis.data(), 256, 3, true},
  };
  for (const auto& [name, bytes, length, capacity, diagnosticsPointer] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> pages(8, kUnwritten);
    std::uint8_t readDiagnostics = kUnwritten;
    EXPECT_EQ(
        BravikModule_PlanRead(bytes, length, pages.data(), capacity, diagnosticsPointer ? &readDiagnostics : nullptr),
        -1);
    EXPECT_EQ(pages, std::vector<std::uint8_t>(8, kUnwritten));
    EXPECT_EQ(readDiagnostics, kUnwritten);
  }
  std::uint8_t readDiagnostics = kUnwritten;
  EXPECT_EQ(BravikModule_PlanRead(cmis.data(), 256, nullptr, 8, &readDiagnostics), -1);
  // No room needed for no pages.
  const ModuleImage sfp = sfpImage({});
  EXPECT_EQ(BravikModule_PlanRead(sfp.data(), 256, nullptr, 0, &readDiagnostics), 0);
  EXPECT_EQ(readDiagnostics, 1);
}

}  // namespace
