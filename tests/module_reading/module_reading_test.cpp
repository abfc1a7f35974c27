// The module reader on the wire: every I2C frame of a whole read and of a refresh, in order, for
// each kind of memory (page selects only on paged ones, read back, page 00h restored), and the
// failures that must never pass for an image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bravik_module_reading/module_reading.h"
#include "bravik_testing/board_test.h"

namespace bravik::module {
namespace {

using test::Answer;
using test::Bytes;
using test::RequestBytes;
namespace protocol = test::protocol;

constexpr std::uint8_t kMemory = 0xA0;
constexpr std::uint8_t kDiagnostics = 0xA2;
constexpr std::uint8_t kQsfpDd = 0x18;          // CMIS
constexpr std::uint8_t kQsfp28 = 0x11;          // SFF-8636
constexpr std::uint8_t kSfp = 0x03;             // SFF-8472
constexpr std::uint8_t kCmisFlatBit = 0x80;     // lower page byte 2
constexpr std::uint8_t kSff8636FlatBit = 0x04;  // lower page byte 2
constexpr std::size_t kSff8472DiagnosticsByte = 92;
constexpr std::uint8_t kDiagnosticsImplementedBit = 0x40;

// One I2C frame as the board receives it, and the board's reply to it.
struct Step {
  bool isRead;
  std::uint8_t device;
  std::uint8_t offset;
  std::uint8_t count;  // bytes read, or 1 for a write
  std::uint8_t value;  // the byte written
  Answer answer;
};

Step readStep(std::uint8_t device, std::uint8_t offset, Bytes reply) {
  const auto count = static_cast<std::uint8_t>(reply.size());
  return {true, device, offset, count, 0, Answer::reply(std::move(reply))};
}
Step writeStep(std::uint8_t device, std::uint8_t offset, std::uint8_t value) {
  return {false, device, offset, 1, value, Answer::reply(Bytes{0})};
}

Bytes filled(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

// A lower page (bytes 0-127) with its identifier and byte 2, and the selection bytes 126-127.
Bytes lowerPage(std::uint8_t identifier, std::uint8_t byte2 = 0, std::uint8_t bank = 0, std::uint8_t page = 0) {
  Bytes bytes = filled(128, 0x5A);
  bytes[0] = identifier;
  bytes[2] = byte2;
  bytes[126] = bank;
  bytes[127] = page;
  return bytes;
}

// Selecting a page, reading the selection back, reading the upper page (filled with the page
// number so that the image shows where each page went).
std::vector<Step> cmisPage(std::uint8_t page, std::uint8_t device = kMemory) {
  return {writeStep(device, 126, 0), writeStep(device, 127, page), readStep(device, 126, {0, page}),
          readStep(device, 128, filled(128, page))};
}
std::vector<Step> sff8636Page(std::uint8_t page) {
  return {writeStep(kMemory, 127, page), readStep(kMemory, 127, {page}), readStep(kMemory, 128, filled(128, page))};
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class ModuleReading : public test::BoardTest {
 protected:
  void play(const std::vector<Step>& steps) {
    for (const Step& step : steps) board.script(step.answer);
    expected_ = steps;
    firstRequest_ = board.requestCount();
  }

  // Every frame sent since play(), against the steps played.
  void expectFramesAsPlayed() const {
    const auto all = board.requests();
    ASSERT_EQ(all.size() - firstRequest_, expected_.size());
    for (std::size_t index = 0; index < expected_.size(); ++index) {
      SCOPED_TRACE(::testing::Message() << "frame " << index);
      const Step& step = expected_[index];
      const RequestBytes& frame = all[firstRequest_ + index].bytes;
      EXPECT_TRUE(protocol::isI2cFrame(frame));
      EXPECT_EQ(frame[protocol::kDirectionOffset], step.isRead ? protocol::kDirectionRead : protocol::kDirectionWrite);
      EXPECT_EQ(frame[protocol::kHeaderOffset], step.device);
      EXPECT_EQ(frame[protocol::kPrefixOffset], step.offset);
      EXPECT_EQ(frame[protocol::kCountOffset], step.count);
      EXPECT_EQ(frame[protocol::kCountAgainOffset], step.count);
      EXPECT_EQ(frame[protocol::kOpeningOffset], 1);
      EXPECT_EQ(frame[protocol::kClosingOffset], 1);
      if (!step.isRead) {
        EXPECT_EQ(frame[protocol::kDataOffset], step.value);
      }
    }
  }

  std::vector<Step> expected_;
  std::size_t firstRequest_ = 0;
};

TEST_F(ModuleReading, PagedCmisSelectsBankAndPageReadsEachBackAndRestoresPageZero) {
  const Bytes lower = lowerPage(kQsfpDd);
  play(joined({{readStep(kMemory, 0, lower), readStep(kMemory, 128, filled(128, 0x00))},
               cmisPage(0x01),
               cmisPage(0x02),
               cmisPage(0x10),
               cmisPage(0x11),
               {writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0), readStep(kMemory, 126, {0, 0})}}));

  const ImageRead read = readModuleImage(kSlot, {});
  ASSERT_EQ(read.error, "");
  expectFramesAsPlayed();
  ASSERT_EQ(read.image.size(), 768U);
  EXPECT_EQ(Bytes(read.image.begin(), read.image.begin() + 128), lower);
  const std::uint8_t pagesInOrder[] = {0x00, 0x01, 0x02, 0x10, 0x11};
  for (std::size_t index = 0; index < std::size(pagesInOrder); ++index) {
    EXPECT_EQ(read.image[128 + 128 * index], pagesInOrder[index]);
    EXPECT_EQ(read.image[255 + 128 * index], pagesInOrder[index]);
  }
}

TEST_F(ModuleReading, PagedSff8636SelectsByThePageByteAlone) {
  play(joined({{readStep(kMemory, 0, lowerPage(kQsfp28)), readStep(kMemory, 128, filled(128, 0x00))},
               sff8636Page(0x01),
               sff8636Page(0x02),
               sff8636Page(0x03),
               {writeStep(kMemory, 127, 0), readStep(kMemory, 127, {0})}}));
  const ImageRead read = readModuleImage(kSlot, {});
  ASSERT_EQ(read.error, "");
  expectFramesAsPlayed();
  ASSERT_EQ(read.image.size(), 640U);
  EXPECT_EQ(read.image[639], 0x03);
}

TEST_F(ModuleReading, FlatMemoriesAndSff8472AreReadWithoutAnyPageSelect) {
  const Bytes sfpUpper = filled(128, 0x00);
  Bytes sfpLower = lowerPage(kSfp);
  sfpLower[kSff8472DiagnosticsByte] = kDiagnosticsImplementedBit;
  Bytes sfpWithoutDiagnostics = lowerPage(kSfp);
  sfpWithoutDiagnostics[kSff8472DiagnosticsByte] = 0;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::size_t imageSize;
  } cases[] = {
      {"flat CMIS",
       {readStep(kMemory, 0, lowerPage(kQsfpDd, kCmisFlatBit)), readStep(kMemory, 128, filled(128, 1))},
       256},
      {"flat SFF-8636",
       {readStep(kMemory, 0, lowerPage(kQsfp28, kSff8636FlatBit)), readStep(kMemory, 128, filled(128, 1))},
       256},
      {"SFF-8472 with diagnostics",
       {readStep(kMemory, 0, sfpLower), readStep(kMemory, 128, sfpUpper), readStep(kDiagnostics, 0, filled(128, 2)),
        readStep(kDiagnostics, 128, filled(128, 3))},
       512},
      {"SFF-8472 without diagnostics",
       {readStep(kMemory, 0, sfpWithoutDiagnostics), readStep(kMemory, 128, sfpUpper)},
       256},
      {"an identifier the decoder does not know, kept for it to report",
       {readStep(kMemory, 0, lowerPage(0x42)), readStep(kMemory, 128, filled(128, 1))},
       256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
    const ImageRead read = readModuleImage(kSlot, {});
    EXPECT_EQ(read.error, "");
    expectFramesAsPlayed();
    EXPECT_EQ(read.image.size(), c.imageSize);
  }
}

TEST_F(ModuleReading, DeviceBytesAreTheCallersOwn) {
  Bytes lower = lowerPage(kSfp);
  lower[kSff8472DiagnosticsByte] = kDiagnosticsImplementedBit;
  play({readStep(0xA4, 0, lower), readStep(0xA4, 128, filled(128, 0)), readStep(0xA6, 0, filled(128, 2)),
        readStep(0xA6, 128, filled(128, 3))});
  const ImageRead read = readModuleImage(kSlot, {0xA4, 0xA6});
  EXPECT_EQ(read.error, "");
  expectFramesAsPlayed();
}

TEST_F(ModuleReading, FailuresGiveOneLineAndNoImage) {
  const Step selectOfPage1[] = {writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0x01)};
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string error;
  } cases[] = {
      {"no module: all 0xFF",
       {readStep(kMemory, 0, filled(128, 0xFF)), readStep(kMemory, 128, filled(128, 0xFF))},
       "no module answers at device 0xA0"},
      {"page select that reads back another page, then page 00h restored",
       {readStep(kMemory, 0, lowerPage(kQsfpDd)), readStep(kMemory, 128, filled(128, 0)), selectOfPage1[0],
        selectOfPage1[1], readStep(kMemory, 126, {0, 0x00}), writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0)},
       "page select did not take: device 0xA0 reads back bank 0x00, page 0x00 after selecting page 0x01"},
      {"page select that leaves another bank",
       {readStep(kMemory, 0, lowerPage(kQsfpDd)), readStep(kMemory, 128, filled(128, 0)), selectOfPage1[0],
        selectOfPage1[1], readStep(kMemory, 126, {0x03, 0x01}), writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0)},
       "page select did not take: device 0xA0 reads back bank 0x03, page 0x01 after selecting page 0x01"},
      {"an exchange that fails",
       {readStep(kMemory, 0, lowerPage(kQsfpDd)), {true, kMemory, 128, 128, 0, Answer::close()}},
       "I2C_Read of device 0xA0 at offset 0x80 failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
    const ImageRead read = readModuleImage(kSlot, {});
    EXPECT_EQ(read.error, c.error);
    EXPECT_TRUE(read.image.empty());
    expectFramesAsPlayed();
  }
}

TEST_F(ModuleReading, RefreshReadsOnlyTheLiveDiagnosticsInAtMostTwoReads) {
  // A paged CMIS image: lane monitors (page 11h) are its last 128 bytes.
  std::vector<std::uint8_t> cmis(768, 0);
  cmis[0] = kQsfpDd;
  Bytes lowerWith11Selected = lowerPage(kQsfpDd, 0, 0, 0x11);
  lowerWith11Selected[14] = 0x29;  // module temperature, high byte
  play({writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0x11), readStep(kMemory, 0, lowerWith11Selected),
        readStep(kMemory, 128, filled(128, 0x77)), writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0)});
  EXPECT_EQ(refreshDiagnostics(kSlot, {}, cmis), "");
  expectFramesAsPlayed();
  EXPECT_EQ(cmis[14], 0x29);
  EXPECT_EQ(cmis[127], 0x00) << "the image keeps the selection it was read with";
  EXPECT_EQ(cmis[640], 0x77);
  EXPECT_EQ(cmis[767], 0x77);
  EXPECT_EQ(cmis[639], 0x00);

  std::vector<std::uint8_t> sfp(512, 0);
  sfp[0] = kSfp;
  sfp[kSff8472DiagnosticsByte] = kDiagnosticsImplementedBit;
  play({readStep(kDiagnostics, 96, filled(24, 0x33))});
  EXPECT_EQ(refreshDiagnostics(kSlot, {}, sfp), "");
  expectFramesAsPlayed();
  EXPECT_EQ(sfp[256 + 95], 0x00);
  EXPECT_EQ(sfp[256 + 96], 0x33);
  EXPECT_EQ(sfp[256 + 119], 0x33);
  EXPECT_EQ(sfp[256 + 120], 0x00);

  std::vector<std::uint8_t> qsfp(640, 0);
  qsfp[0] = kQsfp28;
  play({readStep(kMemory, 0, lowerPage(kQsfp28))});
  EXPECT_EQ(refreshDiagnostics(kSlot, {}, qsfp), "");
  expectFramesAsPlayed();
  EXPECT_EQ(qsfp[1], 0x5A);
}

TEST_F(ModuleReading, RefreshThatFindsAnotherPageSelectedFailsAndRestoresPageZero) {
  std::vector<std::uint8_t> cmis(768, 0);
  cmis[0] = kQsfpDd;
  play({writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0x11), readStep(kMemory, 0, lowerPage(kQsfpDd)),
        writeStep(kMemory, 126, 0), writeStep(kMemory, 127, 0)});
  EXPECT_EQ(refreshDiagnostics(kSlot, {}, cmis),
            "page select did not take: device 0xA0 reads back bank 0x00, page 0x00 after selecting page 0x11");
  expectFramesAsPlayed();
}

}  // namespace
}  // namespace bravik::module
