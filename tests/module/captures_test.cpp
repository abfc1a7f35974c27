// Captures of real modules from public sources (captures/README.md), decoded and compared field
// by field with the values their sources print beside them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bravik_module/decode.h"

namespace {

using bravik::module::Module;

std::vector<std::uint8_t> capture(const std::string& name) {
  std::ifstream file(std::string(BRAVIK_MODULE_CAPTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Module decoded(const std::vector<std::uint8_t>& image, const bravik::module::ReadFacts& read = {}) {
  auto result = bravik::module::decodeModule(image, read);
  if (const auto* error = std::get_if<bravik::module::DecodeError>(&result)) {
    ADD_FAILURE() << error->error;
    return {};
  }
  return std::get<Module>(result);
}

TEST(RealCaptures, SfpWithDiagnosticsFlexoptix) {
  const Module module = decoded(capture("sfp-flexoptix-p.b1696.10.da.bin"));
  EXPECT_EQ(module.layout, "sff-8472-512");
  EXPECT_EQ(module.checksumsOk(), true);
  EXPECT_EQ(module.connectorName, "LC");
  EXPECT_EQ(module.nominalBitRateMbd, 10300U);
  EXPECT_EQ(module.vendor.name, "FLEXOPTIX");
  EXPECT_EQ(module.vendor.partNumber, "P.B1696.10.DA");
  EXPECT_EQ(module.vendor.revision, "A");
  EXPECT_EQ(module.vendor.serialNumber, "F79B5KH");
  EXPECT_EQ(module.vendor.dateCode.substr(0, 6), "191218");
  EXPECT_EQ(module.wavelengthNm, 1330.0);
  EXPECT_EQ(module.thresholds->txPowerMw->highAlarm, 1.7783);
}

TEST(RealCaptures, SfpWithDiagnosticsOemLr) {
  const Module module = decoded(capture("sfp-oem-sfp-10gb-lr.bin"));
  EXPECT_EQ(module.checksumsOk(), true);
  EXPECT_NEAR(*module.diagnostics->temperatureC, 34.54, 0.005);
  EXPECT_NEAR(*module.diagnostics->supplyV, 3.29, 0.005);
  EXPECT_EQ(module.diagnostics->lanes[0].txBiasMa, 35.994);
  EXPECT_EQ(module.diagnostics->lanes[0].rxPowerMw, 0.0);
  EXPECT_EQ(module.thresholds->rxPowerMw->highWarning, 1.0);
  EXPECT_EQ(module.thresholds->rxPowerMw->lowAlarm, 0.0158);
  EXPECT_EQ(module.thresholds->rxPowerMw->lowWarning, 0.0316);
}

TEST(RealCaptures, SfpWithoutDiagnostics) {
  // A Brocade module that monitors nothing, and a GPON stick as ethtool -m dumped it.
  const Module brocade = decoded(capture("sfp-brocade-57-1000042-02.bin"));
  EXPECT_EQ(brocade.layout, "sff-8472-256");
  EXPECT_FALSE(brocade.wavelengthNm.has_value());
  EXPECT_FALSE(brocade.diagnostics.has_value());
  EXPECT_EQ(brocade.vendor.name, "BROCADE");
  const Module stick = decoded(capture("sfp-odi-dfp-34x-2c2.bin"));
  EXPECT_EQ(stick.checksumsOk(), true);
  EXPECT_EQ(stick.vendor.name, "ODI");
  EXPECT_EQ(stick.vendor.partNumber, "DFP-34X-2C2");
  EXPECT_EQ(stick.vendor.serialNumber, "XPON23040711");
  EXPECT_EQ(stick.wavelengthNm, 1310.0);
  EXPECT_EQ(stick.connectorName, "SC");
  EXPECT_FALSE(stick.diagnostics.has_value());
}

TEST(RealCaptures, Sff8636PagedFsIr4) {
  const Module module = decoded(capture("qsfp28-fs-qsfp28-ir4-100g.bin"));
  EXPECT_EQ(module.layout, "sff-8636-640");
  EXPECT_EQ(module.checksumsOk(), true);
  EXPECT_EQ(module.description, "QSFP28");
  EXPECT_EQ(module.connectorName, "LC");
  EXPECT_EQ(module.nominalBitRateMbd, 26000U);
  EXPECT_EQ(module.vendor.name, "FS");
  EXPECT_EQ(module.vendor.oui, "00:02:c9");
  EXPECT_EQ(module.vendor.partNumber, "QSFP28-IR4-100G");
  EXPECT_EQ(module.vendor.revision, "A1");
  EXPECT_EQ(module.vendor.serialNumber, "C1812155461");
  EXPECT_EQ(module.vendor.dateCode.substr(0, 6), "190110");
  EXPECT_EQ(module.wavelengthNm, 1302.35);
  EXPECT_NE(bravik::module::moduleJson(module).find(R"("wavelength_nm":1302.35,)"), std::string::npos);
  EXPECT_EQ(module.power->maxPowerW, 3.5);
  EXPECT_EQ(module.deviceTechnology->transmitter, "1310 nm DFB");
  ASSERT_EQ(module.diagnostics->lanes.size(), 4U);
  EXPECT_EQ(module.diagnostics->lanes[0].txBiasMa, 34.432);
  EXPECT_EQ(*module.thresholds->txBiasMa, (bravik::module::Limits{75, 10, 70, 15}));
}

TEST(RealCaptures, Sff8636PagedCopperCable) {
  const Module module = decoded(capture("qsfp-fs-q28-pcxx-dac.bin"));
  EXPECT_EQ(module.checksumsOk(), true);
  EXPECT_EQ(module.description, "QSFP+");
  EXPECT_FALSE(module.wavelengthNm.has_value()) << "bytes 186-187 of a copper cable are its attenuation";
  EXPECT_EQ(module.deviceTechnology->transmitter, "copper cable, unequalized");
}

TEST(RealCaptures, CmisHisense) {
  const std::vector<std::uint8_t> image = capture("cmis-hisense-def8504-2c02.bin");
  const Module module = decoded(image);
  EXPECT_EQ(module.layout, "cmis-256");
  EXPECT_EQ(module.checksumsOk(), true);
  EXPECT_EQ(module.cmisRevision, "5.2");
  EXPECT_EQ(module.vendor.name, "Hisense");
  EXPECT_EQ(module.vendor.partNumber, "DEF8504-2C02-MB3");
  EXPECT_EQ(module.vendor.serialNumber, "VEMDBT0200A-A");
  EXPECT_EQ(module.vendor.dateCode, "231120");
  EXPECT_EQ(module.moduleState, "ready");
  // Page 11h of the same module from a second dump, in the 768-byte layout with the pages that
  // dump did not show named missing: host lanes 1-4 of the application activated.
  std::vector<std::uint8_t> paged = image;
  paged.resize(768);
  const std::vector<std::uint8_t> page11 = capture("cmis-hisense-def8504-2c02.page11h");
  ASSERT_EQ(page11.size(), 128U);
  std::copy(page11.begin(), page11.end(), paged.begin() + 640);
  const Module lanes = decoded(paged, {{0x01, 0x02, 0x10}, true});
  EXPECT_EQ(lanes.missingPages, (std::vector<std::uint8_t>{0x01, 0x02, 0x10}));
  ASSERT_EQ(lanes.laneStatus.size(), 4U);
  for (const auto& lane : lanes.laneStatus) EXPECT_EQ(lane.dataPathState, "activated");
  EXPECT_FALSE(lanes.laneStatus[0].rxLos.has_value()) << "page 01h, which advertises the flags, is missing";
}

}  // namespace
