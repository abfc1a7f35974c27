// The decoder's C++ model and its JSON: what the standards give the new fields, the layouts told
// apart by length, values at their field's resolution, and every key the writer uses defined
// once in json_keys.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "bravik_module/decode.h"
#include "bravik_module/json_keys.h"
#include "bravik_testing/module_images.h"

namespace {

using bravik::module::decodeModule;
using bravik::module::Module;
using bravik::module::moduleJson;
using bravik::test::cmisImage;
using bravik::test::MemoryWriter;
using bravik::test::ModuleImage;
using bravik::test::qsfpImage;
using bravik::test::sfpImage;
using nlohmann::json;

Module decoded(const ModuleImage& image, const bravik::module::ReadFacts& read = {}) {
  auto result = decodeModule(image, read);
  if (const auto* error = std::get_if<bravik::module::DecodeError>(&result)) {
    ADD_FAILURE() << error->error;
    return {};
  }
  return std::get<Module>(result);
}

// Image offsets of the CMIS 768-byte layout's pages.
constexpr std::size_t kCmisPage00 = 128;
constexpr std::size_t kCmisPage01 = 256;
constexpr std::size_t kCmisPage11 = 640;

// Sets page 00h byte `address` (128-255) of a CMIS image and mends its checksum.
ModuleImage withCmisPage00Byte(ModuleImage image, std::size_t address, std::uint8_t value) {
  MemoryWriter page00(image, kCmisPage00, 128);
  page00.byte(address, value);
  page00.checksum(128, 221, 222);
  return image;
}

TEST(CmisModel, OnlyTheCopperCodesOfTheMediaTechnologyTableHaveNoWavelength) {
  // Every code of the table (page 00h byte 212), and reserved codes past it.
  for (unsigned code = 0; code <= 0x16; ++code) {
    SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << code);
    const bool copper = (code >= 0x0A && code <= 0x0F) || (code >= 0x12 && code <= 0x14);
    const Module module = decoded(withCmisPage00Byte(cmisImage(false), 212, static_cast<std::uint8_t>(code)));
    EXPECT_EQ(module.wavelengthNm.has_value(), !copper);
    EXPECT_EQ(module.mediaInterfaceTechnology, code);
    EXPECT_EQ(module.checksumsOk(), true);
  }
  // The tunable lasers named: C-band 10h, L-band 11h.
  EXPECT_EQ(decoded(withCmisPage00Byte(cmisImage(false), 212, 0x10)).wavelengthNm, 850.0);
}

TEST(CmisModel, StateApplicationsFirmwarePowerAndLaneStatus) {
  ModuleImage image = cmisImage(false);
  MemoryWriter lower(image, 0, 0);
  lower.byte(8, 0x05);        // module state changed, data path firmware fault
  lower.words(39, {0x0302});  // active firmware 3.2
  lower.byte(90, 0x0B);       // a second application: host 0Bh, media 02h, 4 and 4 lanes, lanes 1 and 5
  lower.byte(91, 0x02);
  lower.byte(92, 0x44);
  lower.byte(93, 0x11);
  lower.byte(94, 0xFF);  // end of the list
  lower.byte(26, 0x10);  // LowPwrRequestSW
  MemoryWriter page01(image, kCmisPage01, 128);
  page01.words(128, {0x0301});  // inactive firmware 3.1
  page01.byte(157, 0x03);       // Tx fault and Tx LOS flags, not Tx CDR LOL
  page01.byte(158, 0x01);       // Rx LOS flag, not Rx CDR LOL
  page01.byte(176, 0x01);       // media lanes of application 1
  page01.byte(177, 0x11);
  page01.checksum(130, 254, 255);
  MemoryWriter page11(image, kCmisPage11, 128);
  page11.words(128, {0x4412, 0x4477});  // lanes 1-2 activated, 3 init, 4 deactivated, 5-6 activated, 7-8 initialized
  page11.byte(135, 0x02);               // lane 2 Tx fault
  page11.byte(136, 0x80);               // lane 8 Tx LOS
  page11.byte(147, 0x04);               // lane 3 Rx LOS
  page11.byte(137, 0xFF);               // Tx CDR LOL set but not advertised

  const Module module = decoded(image);
  EXPECT_EQ(module.moduleState, "ready");
  ASSERT_TRUE(module.moduleFlags.has_value());
  EXPECT_TRUE(module.moduleFlags->moduleStateChanged);
  EXPECT_FALSE(module.moduleFlags->moduleFirmwareFault);
  EXPECT_TRUE(module.moduleFlags->dataPathFirmwareFault);
  ASSERT_TRUE(module.firmware.has_value());
  EXPECT_EQ(module.firmware->active, "3.2");
  EXPECT_EQ(module.firmware->inactive, "3.1");
  ASSERT_TRUE(module.power.has_value());
  EXPECT_EQ(module.power->powerClass, 8U);
  EXPECT_EQ(module.power->maxPowerW, 12.0);
  EXPECT_EQ(module.power->lowPowerMode, true);
  ASSERT_TRUE(module.applications.has_value());
  ASSERT_EQ(module.applications->size(), 2U);
  const auto& second = (*module.applications)[1];
  EXPECT_EQ(second.hostInterface, 0x0BU);
  EXPECT_EQ(second.mediaInterface, 0x02U);
  EXPECT_EQ(second.hostLaneCount, 4U);
  EXPECT_EQ(second.mediaLaneCount, 4U);
  EXPECT_EQ(second.hostLaneAssignment, 0x11U);
  EXPECT_EQ(second.mediaLaneAssignment, 0x11U);
  EXPECT_EQ(module.mediaType, 0x01U);

  ASSERT_EQ(module.laneStatus.size(), 8U);
  const std::vector<std::string> states{"activated", "activated", "init",        "deactivated",
                                        "activated", "activated", "initialized", "initialized"};
  for (std::size_t lane = 0; lane < 8; ++lane) {
    SCOPED_TRACE(lane + 1);
    const auto& status = module.laneStatus[lane];
    EXPECT_EQ(status.dataPathState, states[lane]);
    EXPECT_EQ(status.txFault, lane == 1);
    EXPECT_EQ(status.txLos, lane == 7);
    EXPECT_EQ(status.rxLos, lane == 2);
    EXPECT_FALSE(status.txCdrLol.has_value()) << "not advertised: null, whatever the byte says";
    EXPECT_FALSE(status.rxCdrLol.has_value());
  }
}

TEST(CmisModel, Pages10hAnd11hOnlyFromTheLayoutThatHoldsThem) {
  // 640 bytes (the ioctl path): page 03h at 512, where the 768-byte layout has 10h; whatever it
  // holds, no lane is read from it.
  ModuleImage image = cmisImage(false);
  image.resize(640);
  std::fill(image.begin() + 512, image.end(), std::uint8_t{0x44});
  Module module = decoded(image);
  EXPECT_EQ(module.layout, "cmis-640");
  EXPECT_TRUE(module.laneStatus.empty());
  EXPECT_TRUE(module.diagnostics->lanes.empty());
  EXPECT_TRUE(module.thresholds.has_value());
  // 512 bytes: pages 00h-02h.
  image.resize(512);
  module = decoded(image);
  EXPECT_EQ(module.layout, "cmis-512");
  EXPECT_EQ(module.wavelengthNm, 850.0);
  EXPECT_TRUE(module.thresholds.has_value());
  // A reader that names page 11h missing: the lanes go, the rest stays, the page is named.
  module = decoded(cmisImage(false), {{0x11}, true});
  EXPECT_TRUE(module.diagnostics->lanes.empty());
  EXPECT_EQ(module.missingPages, std::vector<std::uint8_t>{0x11});
  EXPECT_EQ(module.wavelengthNm, 850.0);
  EXPECT_EQ(module.powered, true);
}

// What a partial read gives: the image stops at the page that did not take; it is the longest
// layout with the pages after the cut missing, told by the length alone.
TEST(ModuleModel, ImagesCutShortAtAPageAreTheLongestLayoutWithPagesMissing) {
  struct Case {
    ModuleImage image;
    std::size_t size;
    std::string layout;
    std::vector<std::uint8_t> missing;
    bool thresholds;
  };
  const std::vector<Case> cases = {
      {cmisImage(false), 384, "cmis-768", {0x02, 0x10, 0x11}, false},
      {qsfpImage(false), 384, "sff-8636-640", {0x02, 0x03}, false},
      {qsfpImage(false), 512, "sff-8636-640", {0x03}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout + " of " + std::to_string(c.size));
    ModuleImage cut = c.image;
    cut.resize(c.size);
    const Module module = decoded(cut);
    EXPECT_EQ(module.layout, c.layout);
    EXPECT_EQ(module.missingPages, c.missing);
    EXPECT_EQ(module.thresholds.has_value(), c.thresholds);
    EXPECT_EQ(module.vendor.name, "BRAVIK OPTICS");
  }
  // CMIS 384: page 01h is there, its wavelength too.
  ModuleImage cmis = cmisImage(false);
  cmis.resize(384);
  EXPECT_EQ(decoded(cmis).wavelengthNm, 850.0);
  // Not at a page boundary, or SFF-8472 (no pages): no layout.
  ModuleImage odd = cmisImage(false);
  odd.resize(400);
  EXPECT_TRUE(std::holds_alternative<bravik::module::DecodeError>(decodeModule(odd)));
  ModuleImage sfp = sfpImage({});
  sfp.resize(384);
  EXPECT_TRUE(std::holds_alternative<bravik::module::DecodeError>(decodeModule(sfp)));
}

TEST(ModuleModel, AnUnpoweredModuleShowsNoMeasurement) {
  for (const ModuleImage& image : {sfpImage({}), qsfpImage(false), cmisImage(false)}) {
    const Module module = decoded(image, {{}, false});
    SCOPED_TRACE(module.layout);
    EXPECT_EQ(module.powered, false);
    ASSERT_TRUE(module.diagnostics.has_value());
    EXPECT_FALSE(module.diagnostics->temperatureC.has_value());
    EXPECT_FALSE(module.diagnostics->supplyV.has_value());
    EXPECT_FALSE(module.diagnostics->lanes.empty()) << "the lanes are kept";
    for (const auto& lane : module.diagnostics->lanes) EXPECT_FALSE(lane.txBiasMa || lane.txPowerMw || lane.rxPowerMw);
    EXPECT_FALSE(module.flags.has_value());
    for (const auto& lane : module.laneStatus) EXPECT_FALSE(lane.rxLos.has_value());
    EXPECT_TRUE(module.thresholds.has_value()) << "the thresholds are the memory's, not measured";
    EXPECT_TRUE(moduleJson(module).ends_with(R"(,"powered":false})")) << "the read's members come last";
  }
  EXPECT_FALSE(decoded(qsfpImage(false)).powered.has_value()) << "an image from a file: unknown";
}

TEST(ModuleModel, LengthsThatAreNoLayoutAreRefused) {
  struct Case {
    ModuleImage image;
    std::string error;
  };
  ModuleImage cmis700 = cmisImage(false);
  cmis700.resize(700);
  ModuleImage qsfp768 = qsfpImage(false);
  qsfp768.resize(768);
  ModuleImage sfp640 = sfpImage({});
  sfp640.resize(640);
  const std::vector<Case> cases = {
      {cmis700, "an image of 700 bytes is no cmis layout (256, 512, 640 or 768 bytes)"},
      {qsfp768, "an image of 768 bytes is no sff-8636 layout (256 or 640 bytes)"},
      {sfp640, "an image of 640 bytes is no sff-8472 layout (256 or 512 bytes)"},
  };
  for (const Case& c : cases) {
    const auto result = decodeModule(c.image);
    ASSERT_TRUE(std::holds_alternative<bravik::module::DecodeError>(result)) << c.error;
    EXPECT_EQ(std::get<bravik::module::DecodeError>(result).error, c.error);
    EXPECT_EQ(std::get<bravik::module::DecodeError>(result).identifier, c.image[0]);
  }
}

TEST(Sff8636Model, PowerClassControlsSignalsAndTechnology) {
  ModuleImage image = qsfpImage(false);
  MemoryWriter lower(image, 0, 0);
  lower.byte(3, 0x21);   // lane 2 Tx LOS, lane 1 Rx LOS
  lower.byte(4, 0x08);   // lane 4 Tx fault
  lower.byte(5, 0x42);   // lane 3 Tx CDR LOL, lane 2 Rx CDR LOL
  lower.byte(93, 0x03);  // power override, low power
  lower.byte(107, 62);   // class 8: 6.2 W
  MemoryWriter page00(image, 128, 128);
  page00.byte(129, 0xE1);  // class 4 in bits 7-6, 5 in bits 1-0, 8 in bit 5
  page00.byte(147, 0x4D);  // 1310 nm DFB, wavelength control, cooled, tunable
  page00.byte(194, 0x30);  // Tx and Rx CDR LOL flags implemented
  page00.byte(195, 0x0A);  // Tx fault and Tx LOS implemented
  page00.checksum(128, 190, 191);
  page00.checksum(192, 222, 223);
  const Module module = decoded(image);
  ASSERT_TRUE(module.power.has_value());
  EXPECT_EQ(module.power->powerClass, 8U);
  EXPECT_EQ(module.power->maxPowerW, 6.2);
  EXPECT_EQ(module.power->lowPowerMode, true);
  EXPECT_EQ(module.power->powerOverride, true);
  ASSERT_TRUE(module.deviceTechnology.has_value());
  EXPECT_EQ(module.deviceTechnology->transmitter, "1310 nm DFB");
  EXPECT_TRUE(module.deviceTechnology->wavelengthControl);
  EXPECT_TRUE(module.deviceTechnology->cooled);
  EXPECT_FALSE(module.deviceTechnology->apdDetector);
  EXPECT_TRUE(module.deviceTechnology->tunable);
  ASSERT_EQ(module.laneStatus.size(), 4U);
  for (std::size_t lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE(lane + 1);
    EXPECT_EQ(module.laneStatus[lane].rxLos, lane == 0);
    EXPECT_EQ(module.laneStatus[lane].txLos, lane == 1);
    EXPECT_EQ(module.laneStatus[lane].txFault, lane == 3);
    EXPECT_EQ(module.laneStatus[lane].txCdrLol, lane == 2);
    EXPECT_EQ(module.laneStatus[lane].rxCdrLol, lane == 1);
    EXPECT_FALSE(module.laneStatus[lane].dataPathState.has_value());
  }
  // Classes without class 8: bits 1-0 win over bits 7-6; none of them, bits 7-6 alone.
  for (const auto& [byte129, powerClass, watts] :
       std::vector<std::tuple<std::uint8_t, unsigned, double>>{{0xC2, 6, 4.5}, {0x80, 3, 2.5}, {0x00, 1, 1.5}}) {
    ModuleImage classed = qsfpImage(false);
    classed[129] = byte129;
    const Module classedModule = decoded(classed);
    EXPECT_EQ(classedModule.power->powerClass, powerClass);
    EXPECT_EQ(classedModule.power->maxPowerW, watts);
  }
  // Signals the module does not implement are null; Rx LOS is always there.
  const Module plain = decoded(qsfpImage(false));
  EXPECT_FALSE(plain.laneStatus[0].txFault.has_value());
  EXPECT_FALSE(plain.laneStatus[0].txLos.has_value());
  EXPECT_EQ(plain.laneStatus[0].rxLos, false);
}

TEST(Sff8472Model, StatusControlByteAndImplementedSignals) {
  ModuleImage image = sfpImage({});
  MemoryWriter a0(image, 0, 0);
  a0.byte(65, 0x0A);  // TX_FAULT and LOS implemented
  a0.checksum(64, 94, 95);
  MemoryWriter a2(image, 256, 0);
  a2.byte(110, 0xC6);  // Tx disable pin, soft Tx disable, Tx fault, Rx LOS, data ready (bit 0 clear)
  Module module = decoded(image);
  ASSERT_TRUE(module.status.has_value());
  EXPECT_TRUE(module.status->txDisable);
  EXPECT_TRUE(module.status->softTxDisable);
  EXPECT_FALSE(module.status->rateSelect1);
  EXPECT_FALSE(module.status->rateSelect0);
  EXPECT_TRUE(module.status->txFault);
  EXPECT_TRUE(module.status->rxLos);
  EXPECT_TRUE(module.status->dataReady);
  ASSERT_EQ(module.laneStatus.size(), 1U);
  EXPECT_EQ(module.laneStatus[0].txFault, true);
  EXPECT_EQ(module.laneStatus[0].rxLos, true);
  // Data_Ready_Bar set: not ready; signals the module does not implement are null.
  a2.byte(110, 0x31);
  a0.byte(65, 0x00);
  a0.checksum(64, 94, 95);
  module = decoded(image);
  EXPECT_FALSE(module.status->dataReady);
  EXPECT_TRUE(module.status->rateSelect1);
  EXPECT_TRUE(module.status->rateSelect0);
  EXPECT_FALSE(module.laneStatus[0].txFault.has_value());
  // Without diagnostics no status at all.
  EXPECT_FALSE(decoded(sfpImage({.copper = true})).status.has_value());
}

TEST(ModuleModel, PowerInDbmAndNeverNegative) {
  const Module module = decoded(sfpImage({}));
  EXPECT_EQ(module.diagnostics->lanes[0].txPowerDbm, -3.01);  // 0.5 mW
  EXPECT_EQ(module.diagnostics->lanes[0].rxPowerDbm, -3.98);  // 0.4 mW
  EXPECT_EQ(module.thresholds->rxPowerDbm->highAlarm, 0.0);   // 1.0 mW
  EXPECT_EQ(module.thresholds->rxPowerDbm->lowAlarm, -20.0);  // 0.01 mW
  // An external calibration whose polynomial gives less than nothing: 0 mW, which has no dBm.
  ModuleImage image = sfpImage({.externalCalibration = true, .linearRxPower = true});
  MemoryWriter a2(image, 256, 0);
  a2.single(72, -1.0e6F);
  a2.checksum(0, 94, 95);
  const Module calibrated = decoded(image);
  EXPECT_EQ(calibrated.diagnostics->lanes[0].rxPowerMw, 0.0);
  EXPECT_FALSE(calibrated.diagnostics->lanes[0].rxPowerDbm.has_value());
  EXPECT_EQ(calibrated.thresholds->rxPowerMw->highAlarm, 0.0);
  EXPECT_EQ(calibrated.thresholds->rxPowerDbm->highAlarm, -40.0) << "a threshold of 0 mW stands at -40 dBm";
}

TEST(ModuleModel, NumbersAreWrittenAtTheirFieldsResolution) {
  // 26047 x 0.05 nm is 1302.35 nm; a product in floating point would write 1302.3500000000001.
  ModuleImage image = qsfpImage(false);
  MemoryWriter page00(image, 128, 128);
  page00.word(186, 26047);
  page00.checksum(128, 190, 191);
  const std::string text = moduleJson(decodeModule(image));
  EXPECT_NE(text.find(R"("wavelength_nm":1302.35,)"), std::string::npos) << text;
  // The externally calibrated receive power keeps 0.1 uW, not the polynomial's every digit.
  const std::string calibrated = moduleJson(decodeModule(sfpImage({.externalCalibration = true})));
  EXPECT_NE(calibrated.find(R"("rx_power_mw":0.6878,)"), std::string::npos) << calibrated;
}

void collectKeys(const json& value, std::set<std::string>& keys) {
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      keys.insert(name);
      collectKeys(member, keys);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) collectKeys(element, keys);
  }
}

// Every key the writer writes is in json_keys.h, and every key there is written by some decode.
TEST(ModuleModel, TheWriterUsesExactlyTheDefinedKeys) {
  ModuleImage sfpWithStatus = sfpImage({});
  std::set<std::string> written;
  for (const ModuleImage& image : {sfpWithStatus, qsfpImage(false), cmisImage(false), ModuleImage(256, 0x42)}) {
    collectKeys(json::parse(moduleJson(decodeModule(image))), written);
  }
  const std::set<std::string> defined(bravik::module::key::kAll.begin(), bravik::module::key::kAll.end());
  EXPECT_EQ(written, defined);
}

}  // namespace
