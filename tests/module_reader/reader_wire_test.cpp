// The module reader on the wire, against the fake board: every frame of a whole read and of a
// refresh, in order, for each kind of memory and whatever page a previous host left selected;
// pages that do not take; the failures that must never pass for an image; the C boundary's
// outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BravikModule.h"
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
constexpr std::uint16_t kVcc33 = 845;  // 3.30 V as the board's VCC word (volts * 256)

// One frame as the board receives it, and the board's reply to it.
struct Step {
  enum class Kind : std::uint8_t { vcc, read, write } kind;
  std::uint8_t device = 0;
  std::uint8_t offset = 0;
  std::uint8_t count = 0;  // bytes read or written
  Bytes written;
  Answer answer;
};

Step vccStep(std::uint16_t word = kVcc33) {
  return {Step::Kind::vcc, 0, 0, 0, {}, Answer::reply(test::registerReply(word))};
}
Step readStep(std::uint8_t device, std::uint8_t offset, Bytes reply) {
  const auto count = static_cast<std::uint8_t>(reply.size());
  return {Step::Kind::read, device, offset, count, {}, Answer::reply(std::move(reply))};
}
Step writeStep(std::uint8_t device, std::uint8_t offset, Bytes bytes) {
  const auto count = static_cast<std::uint8_t>(bytes.size());
  return {Step::Kind::write, device, offset, count, std::move(bytes), Answer::reply(Bytes{0})};
}
Step failingRead(std::uint8_t device, std::uint8_t offset, std::uint8_t count) {
  return {Step::Kind::read, device, offset, count, {}, Answer::close()};
}

Bytes filled(std::size_t count, std::uint8_t value) { return Bytes(count, value); }
Bytes joinedBytes(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A lower page with its identifier, byte 2 and the select bytes a previous host left.
Bytes lowerPage(std::uint8_t identifier, std::uint8_t byte2 = 0, std::uint8_t bank = 0, std::uint8_t page = 0) {
  Bytes bytes = filled(128, 0x5A);
  bytes[0] = identifier;
  bytes[2] = byte2;
  bytes[126] = bank;
  bytes[127] = page;
  return bytes;
}

// Bank 0 and a page in one write, then the select bytes and the page (filled with its number,
// so that the image shows where each page went) in one read.
std::vector<Step> cmisPage(std::uint8_t page, std::uint8_t bankBack = 0, std::uint8_t pageBack = 0xFF,
                           std::uint8_t fill = 0xFF) {
  if (pageBack == 0xFF) pageBack = page;
  if (fill == 0xFF) fill = page;
  return {writeStep(kMemory, 126, {0, page}),
          readStep(kMemory, 126, joinedBytes({bankBack, pageBack}, filled(128, fill)))};
}
std::vector<Step> sff8636Page(std::uint8_t page, std::uint8_t pageBack = 0xFF, std::uint8_t fill = 0xFF) {
  if (pageBack == 0xFF) pageBack = page;
  if (fill == 0xFF) fill = page;
  return {writeStep(kMemory, 127, {page}), readStep(kMemory, 127, joinedBytes({pageBack}, filled(128, fill)))};
}
const Step kCmisRestore = writeStep(kMemory, 126, {0, 0});
const Step kSff8636Restore = writeStep(kMemory, 127, {0});

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What BravikModule_ReadImage gave.
struct Read {
  std::int32_t result = 99;
  Bytes image;
  Bytes missing;
  std::uint8_t powered = 0xEE;
  std::string message;
};

Read readImage(std::uint16_t slot, std::uint8_t memory = kMemory, std::uint8_t diagnostics = kDiagnostics) {
  Read read;
  read.image.assign(BravikModule_LargestImage, 0xEE);
  read.missing.assign(BravikModule_MostMissingPages, 0xEE);
  std::uint32_t length = 0xEEEE;
  std::uint32_t missingCount = 0xEEEE;
  char message[256];
  std::memset(message, '#', sizeof message);
  read.result = BravikModule_ReadImage(slot, memory, diagnostics, 0, read.image.data(),
                                       static_cast<std::uint32_t>(read.image.size()), &length, read.missing.data(),
                                       &missingCount, &read.powered, message, sizeof message);
  EXPECT_LE(length, read.image.size());
  EXPECT_LE(missingCount, read.missing.size());
  read.image.resize(std::min<std::size_t>(length, read.image.size()));
  read.missing.resize(std::min<std::size_t>(missingCount, read.missing.size()));
  read.message = message;
  return read;
}

class ModuleReader : public test::BoardTest {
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
      if (step.kind == Step::Kind::vcc) {
        EXPECT_TRUE(protocol::isRegisterFrame(frame));
        EXPECT_EQ(protocol::wordAt(frame, protocol::kAddressWordOffset),
                  protocol::addressWord(false, 0, protocol::reg::kVoltageVcc));
        continue;
      }
      EXPECT_TRUE(protocol::isI2cFrame(frame));
      const bool isRead = step.kind == Step::Kind::read;
      EXPECT_EQ(frame[protocol::kDirectionOffset], isRead ? protocol::kDirectionRead : protocol::kDirectionWrite);
      EXPECT_EQ(frame[protocol::kHeaderOffset], step.device);
      EXPECT_EQ(frame[protocol::kPrefixOffset], step.offset);
      EXPECT_EQ(frame[protocol::kCountOffset], step.count);
      EXPECT_EQ(frame[protocol::kOpeningOffset], 1);
      EXPECT_EQ(frame[protocol::kClosingOffset], 1);
      for (std::size_t at = 0; at < step.written.size(); ++at) {
        EXPECT_EQ(frame[protocol::kDataOffset + at], step.written[at]) << "written byte " << at;
      }
    }
  }

  std::vector<Step> expected_;
  std::size_t firstRequest_ = 0;
};

TEST_F(ModuleReader, CmisLeftOnAnotherBankAndPageIsReadFromPageZeroInOneTwoByteSelectEach) {
  const Bytes lower = lowerPage(kQsfpDd, 0, 2, 0x11);
  play(joined({{vccStep(), readStep(kMemory, 0, lower)},
               cmisPage(0x00, 0, 0, 0xA5),
               cmisPage(0x01),
               cmisPage(0x02),
               cmisPage(0x10),
               cmisPage(0x11),
               {kCmisRestore}}));
  const Read read = readImage(kSlot);
  EXPECT_EQ(read.result, BravikModule_ReadWhole);
  EXPECT_EQ(read.message, "");
  EXPECT_EQ(read.powered, 1);
  EXPECT_TRUE(read.missing.empty());
  expectFramesAsPlayed();
  ASSERT_EQ(read.image.size(), 768U);
  EXPECT_EQ(Bytes(read.image.begin(), read.image.begin() + 126), Bytes(lower.begin(), lower.begin() + 126));
  EXPECT_EQ(read.image[126], 0) << "the select bytes the upper page was read with";
  EXPECT_EQ(read.image[127], 0);
  const std::uint8_t pagesInOrder[] = {0xA5, 0x01, 0x02, 0x10, 0x11};
  for (std::size_t index = 0; index < std::size(pagesInOrder); ++index) {
    EXPECT_EQ(read.image[128 + 128 * index], pagesInOrder[index]);
    EXPECT_EQ(read.image[255 + 128 * index], pagesInOrder[index]);
  }
}

TEST_F(ModuleReader, Sff8636LeftOnPage03hSelectsPageZeroByThePageByteAlone) {
  play(joined({{vccStep(), readStep(kMemory, 0, lowerPage(kQsfp28, 0, 0x5A, 0x03))},
               sff8636Page(0x00, 0x00, 0xA5),
               sff8636Page(0x01),
               sff8636Page(0x02),
               sff8636Page(0x03),
               {kSff8636Restore}}));
  const Read read = readImage(kSlot);
  EXPECT_EQ(read.result, BravikModule_ReadWhole);
  expectFramesAsPlayed();
  ASSERT_EQ(read.image.size(), 640U);
  EXPECT_EQ(read.image[126], 0x5A) << "SFF-8636 byte 126 is no select byte";
  EXPECT_EQ(read.image[127], 0x00);
  EXPECT_EQ(read.image[128], 0xA5);
  EXPECT_EQ(read.image[639], 0x03);
}

TEST_F(ModuleReader, FlatMemoriesAndSff8472AreReadWithoutAnyPageSelect) {
  Bytes sfpLower = lowerPage(kSfp, 0, 0x11, 0x11);
  sfpLower[kSff8472DiagnosticsByte] = kDiagnosticsImplementedBit;
  Bytes sfpWithoutDiagnostics = lowerPage(kSfp);
  sfpWithoutDiagnostics[kSff8472DiagnosticsByte] = 0;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::size_t imageSize;
    std::int32_t result;
  } cases[] = {
      {"flat CMIS",
       {vccStep(), readStep(kMemory, 0, lowerPage(kQsfpDd, kCmisFlatBit, 0, 0x11)),
        readStep(kMemory, 128, filled(128, 1))},
       256,
       BravikModule_ReadWhole},
      {"flat SFF-8636",
       {vccStep(), readStep(kMemory, 0, lowerPage(kQsfp28, kSff8636FlatBit)), readStep(kMemory, 128, filled(128, 1))},
       256,
       BravikModule_ReadWhole},
      {"SFF-8472 with diagnostics (A0h byte 127 is vendor data, never written)",
       {vccStep(), readStep(kMemory, 0, sfpLower), readStep(kMemory, 128, filled(128, 0)),
        readStep(kDiagnostics, 0, filled(128, 2)), readStep(kDiagnostics, 128, filled(128, 3))},
       512,
       BravikModule_ReadWhole},
      {"SFF-8472 without diagnostics",
       {vccStep(), readStep(kMemory, 0, sfpWithoutDiagnostics), readStep(kMemory, 128, filled(128, 0))},
       256,
       BravikModule_ReadWhole},
      {"an identifier the decoder does not know: 256 bytes, partial, for the decoder to report",
       {vccStep(), readStep(kMemory, 0, lowerPage(0x42)), readStep(kMemory, 128, filled(128, 1))},
       256,
       BravikModule_ReadPartial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
    const Read read = readImage(kSlot);
    EXPECT_EQ(read.result, c.result);
    expectFramesAsPlayed();
    EXPECT_EQ(read.image.size(), c.imageSize);
    EXPECT_TRUE(read.missing.empty());
  }
}

TEST_F(ModuleReader, APageThatDoesNotTakeEndsTheImageAndNamesItAndEveryLaterPage) {
  const Bytes qsfpLower = lowerPage(kQsfp28);
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::size_t imageSize;
    Bytes missing;
    std::string message;
  } cases[] = {
      {"CMIS page 10h reads back page 00h",
       joined({{vccStep(), readStep(kMemory, 0, lowerPage(kQsfpDd))},
               cmisPage(0x00, 0, 0, 0xA5),
               cmisPage(0x01),
               cmisPage(0x02),
               cmisPage(0x10, 0, 0x00),
               {kCmisRestore}}),
       512,
       {0x10, 0x11},
       "pages 10h, 11h missing: device 0xA0 reads back bank 0, page 00h after selecting page 10h"},
      {"CMIS page 01h reads back another bank",
       joined({{vccStep(), readStep(kMemory, 0, lowerPage(kQsfpDd))},
               cmisPage(0x00, 0, 0, 0xA5),
               cmisPage(0x01, 3, 0x01),
               {kCmisRestore}}),
       256,
       {0x01, 0x02, 0x10, 0x11},
       "pages 01h, 02h, 10h, 11h missing: device 0xA0 reads back bank 3, page 01h after selecting page 01h"},
      {"a 256-byte SFF-8636 memory that says paged and takes the select byte as a plain byte",
       joined({{vccStep(), readStep(kMemory, 0, qsfpLower)},
               sff8636Page(0x00, 0x00, 0xA5),
               sff8636Page(0x01, 0x01, 0xA5),
               {kSff8636Restore}}),
       256,
       {0x01, 0x02, 0x03},
       "pages 01h, 02h, 03h missing: page 01h reads the same bytes as page 00h"},
      {"SFF-8636 page 03h alone does not take",
       joined({{vccStep(), readStep(kMemory, 0, qsfpLower)},
               sff8636Page(0x00, 0x00, 0xA5),
               sff8636Page(0x01),
               sff8636Page(0x02),
               sff8636Page(0x03, 0x00),
               {kSff8636Restore}}),
       512,
       {0x03},
       "page 03h missing: device 0xA0 reads back page 00h after selecting page 03h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
    const Read read = readImage(kSlot);
    EXPECT_EQ(read.result, BravikModule_ReadPartial);
    expectFramesAsPlayed();
    EXPECT_EQ(read.image.size(), c.imageSize);
    EXPECT_EQ(read.missing, c.missing);
    EXPECT_EQ(read.message, c.message);
  }
}

TEST_F(ModuleReader, FailuresGiveOneLineAndNoImage) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string message;
  } cases[] = {
      {"no module: the lower memory all 0xFF",
       {vccStep(), readStep(kMemory, 0, filled(128, 0xFF))},
       "no module answers at device 0xA0"},
      {"no module and no supply",
       {vccStep(0), readStep(kMemory, 0, filled(128, 0xFF))},
       "no module answers at device 0xA0 (module supply off: VCC 0.00 V)"},
      {"page 00h that does not take: the bytes could be any page's",
       joined({{vccStep(), readStep(kMemory, 0, lowerPage(kQsfpDd, 0, 0, 0x11))}, cmisPage(0x00, 0, 0x11, 0x11)}),
       "page 00h cannot be selected: device 0xA0 reads back bank 0, page 11h after selecting page 00h"},
      {"an exchange that fails among the pages (the board closes: no restore can follow)",
       joined({{vccStep(), readStep(kMemory, 0, lowerPage(kQsfp28))},
               sff8636Page(0x00),
               sff8636Page(0x01),
               {writeStep(kMemory, 127, {0x02}), failingRead(kMemory, 127, 129)}}),
       "I2C_Read of device 0xA0 at offset 0x7F failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
    const Read read = readImage(kSlot);
    EXPECT_EQ(read.result, BravikModule_ReadFailed);
    EXPECT_EQ(read.message, c.message);
    EXPECT_TRUE(read.image.empty());
    EXPECT_TRUE(read.missing.empty());
    expectFramesAsPlayed();
    // The closed connection of the last case comes back for the next.
    Disconnect(kSlot);
    ASSERT_EQ(Connect(kSlot, test::kLoopback, board.port()), 1);
  }
}

TEST_F(ModuleReader, AModuleWithoutSupplyIsReadAndSaidUnpowered) {
  Bytes lower = lowerPage(kSfp);
  lower[kSff8472DiagnosticsByte] = 0;
  play({vccStep(0x0040), readStep(kMemory, 0, lower), readStep(kMemory, 128, filled(128, 0))});
  const Read read = readImage(kSlot);
  EXPECT_EQ(read.result, BravikModule_ReadWhole);
  EXPECT_EQ(read.powered, 0) << "0.25 V is no supply";
  expectFramesAsPlayed();
  EXPECT_EQ(read.image.size(), 256U);
}

TEST_F(ModuleReader, DeviceBytesAreTheCallersOwn) {
  Bytes lower = lowerPage(kSfp);
  lower[kSff8472DiagnosticsByte] = kDiagnosticsImplementedBit;
  play({vccStep(), readStep(0xA4, 0, lower), readStep(0xA4, 128, filled(128, 0)), readStep(0xA6, 0, filled(128, 2)),
        readStep(0xA6, 128, filled(128, 3))});
  EXPECT_EQ(readImage(kSlot, 0xA4, 0xA6).result, BravikModule_ReadWhole);
  expectFramesAsPlayed();
}

TEST_F(ModuleReader, RefusedArgumentsSendNothingAndMessagesAreCutToTheirRoom) {
  const std::size_t before = board.requestCount();
  Bytes image(BravikModule_LargestImage);
  std::uint32_t length = 0xEEEE;
  char message[8];
  EXPECT_EQ(BravikModule_ReadImage(kSlot, kMemory, kDiagnostics, 0, image.data(), 767, &length, nullptr, nullptr,
                                   nullptr, message, sizeof message),
            BravikModule_ReadRefused);
  EXPECT_EQ(std::string(message), "refused");
  EXPECT_EQ(length, 0xEEEEU) << "no output but the message";
  EXPECT_EQ(BravikModule_ReadImage(kSlot, kMemory, kDiagnostics, 0, nullptr, 768, &length, nullptr, nullptr, nullptr,
                                   nullptr, 0),
            BravikModule_ReadRefused);
  EXPECT_EQ(BravikModule_ReadImage(kSlot, kMemory, kDiagnostics, 0, image.data(), 768, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, 0),
            BravikModule_ReadRefused);
  EXPECT_EQ(BravikModule_ReadDiagnostics(kSlot, kMemory, kDiagnostics, 0, image.data(), 255, nullptr, nullptr, 0),
            BravikModule_ReadRefused);
  EXPECT_EQ(board.requestCount(), before);
}

TEST_F(ModuleReader, RefreshReadsOnlyTheLiveValuesAndConfirmsPage11h) {
  Bytes cmis(768, 0);
  cmis[0] = kQsfpDd;
  Bytes lowerNow = lowerPage(kQsfpDd, 0, 0, 0x11);
  lowerNow[14] = 0x29;  // module temperature, high byte
  play({vccStep(), readStep(kMemory, 0, lowerNow), writeStep(kMemory, 126, {0, 0x11}),
        readStep(kMemory, 126, joinedBytes({0, 0x11}, filled(128, 0x77))), kCmisRestore});
  std::uint8_t powered = 0xEE;
  EXPECT_EQ(BravikModule_ReadDiagnostics(kSlot, kMemory, kDiagnostics, 0, cmis.data(), 768, &powered, nullptr, 0),
            BravikModule_ReadWhole);
  expectFramesAsPlayed();
  EXPECT_EQ(powered, 1);
  EXPECT_EQ(cmis[14], 0x29);
  EXPECT_EQ(cmis[127], 0x00) << "the image keeps the selection it was read with";
  EXPECT_EQ(cmis[639], 0x00);
  EXPECT_EQ(cmis[640], 0x77);
  EXPECT_EQ(cmis[767], 0x77);

  Bytes sfp(512, 0);
  sfp[0] = kSfp;
  sfp[kSff8472DiagnosticsByte] = kDiagnosticsImplementedBit;
  play({vccStep(), readStep(kDiagnostics, 96, filled(24, 0x33))});
  EXPECT_EQ(BravikModule_ReadDiagnostics(kSlot, kMemory, kDiagnostics, 0, sfp.data(), 512, nullptr, nullptr, 0),
            BravikModule_ReadWhole);
  expectFramesAsPlayed();
  EXPECT_EQ(sfp[256 + 95], 0x00);
  EXPECT_EQ(sfp[256 + 96], 0x33);
  EXPECT_EQ(sfp[256 + 119], 0x33);
  EXPECT_EQ(sfp[256 + 120], 0x00);

  Bytes qsfp(640, 0);
  qsfp[0] = kQsfp28;
  play({vccStep(), readStep(kMemory, 0, lowerPage(kQsfp28, 0, 0x01, 0x03))});
  EXPECT_EQ(BravikModule_ReadDiagnostics(kSlot, kMemory, kDiagnostics, 0, qsfp.data(), 640, nullptr, nullptr, 0),
            BravikModule_ReadWhole);
  expectFramesAsPlayed();
  EXPECT_EQ(qsfp[1], 0x5A);
  EXPECT_EQ(qsfp[127], 0x00) << "the select byte as the image has it";
}

TEST_F(ModuleReader, ARefreshThatCannotConfirmPage11hFailsAndLeavesTheImageAsItWas) {
  Bytes cmis(768, 0);
  cmis[0] = kQsfpDd;
  const Bytes before = cmis;
  Bytes lowerNow = lowerPage(kQsfpDd);
  lowerNow[14] = 0x29;
  play({vccStep(), readStep(kMemory, 0, lowerNow), writeStep(kMemory, 126, {0, 0x11}),
        readStep(kMemory, 126, joinedBytes({0, 0x00}, filled(128, 0x77))), kCmisRestore});
  char message[256];
  EXPECT_EQ(
      BravikModule_ReadDiagnostics(kSlot, kMemory, kDiagnostics, 0, cmis.data(), 768, nullptr, message, sizeof message),
      BravikModule_ReadFailed);
  EXPECT_EQ(std::string(message),
            "page 11h cannot be selected: device 0xA0 reads back bank 0, page 00h after selecting page 11h");
  expectFramesAsPlayed();
  EXPECT_EQ(cmis, before);
}

}  // namespace
}  // namespace bravik::module
