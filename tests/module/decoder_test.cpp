// The decoder through its exported call: images built from field values (module_images.cpp),
// and the values those bytes stand for by the standards' definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BravikModule.h"
#include "decoded_json.h"
#include "bravik_testing/module_images.h"

namespace {

using bravik::test::cmisImage;
using bravik::test::decodedJson;
using bravik::test::matchesJson;
using bravik::test::MemoryWriter;
using bravik::test::ModuleImage;
using bravik::test::qsfpImage;
using bravik::test::sfpImage;
using nlohmann::json;

struct FieldCase {
  std::string pointer;  // a JSON pointer into the decoded module
  json expected;
};

void expectFields(const ModuleImage& image, const std::vector<FieldCase>& cases) {
  const json decoded = decodedJson(image);
  for (const auto& [pointer, expected] : cases) {
    const json::json_pointer at(pointer);
    ASSERT_TRUE(decoded.contains(at)) << pointer << " missing from " << decoded.dump();
    EXPECT_TRUE(matchesJson(expected, decoded.at(at), pointer));
  }
}

json limits(double highAlarm, double lowAlarm, double highWarning, double lowWarning) {
  return {
      {"high_alarm", highAlarm}, {"low_alarm", lowAlarm}, {"high_warning", highWarning}, {"low_warning", lowWarning}};
}

json flags(bool highAlarm, bool lowAlarm, bool highWarning, bool lowWarning) {
  return {
      {"high_alarm", highAlarm}, {"low_alarm", lowAlarm}, {"high_warning", highWarning}, {"low_warning", lowWarning}};
}

const json kClear = flags(false, false, false, false);

// The thresholds that every internally calibrated image in module_images.cpp carries.
const json kThresholds = {
    {"temperature_c", limits(75.0, -5.0, 70.0, 0.0)}, {"supply_v", limits(3.6, 3.0, 3.5, 3.1)},
    {"tx_bias_ma", limits(12.0, 2.0, 10.0, 3.0)},     {"tx_power_mw", limits(1.0, 0.1, 0.8, 0.2)},
    {"rx_power_mw", limits(1.0, 0.01, 0.8, 0.02)},
};

// A copy of `image` with one byte changed; the checksum over first..last fixed at `checksumAt`
// when given, so that only the field changes.
ModuleImage withByte(ModuleImage image, std::size_t offset, std::uint8_t value, std::size_t first = 0,
                     std::size_t last = 0, std::size_t checksumAt = 0) {
  image.at(offset) = value;
  if (checksumAt != 0) MemoryWriter(image, 0, 0).checksum(first, last, checksumAt);
  return image;
}

TEST(Sff8472Decode, InternallyCalibratedOpticalModule) {
  expectFields(
      sfpImage({}),
      {
          {"/type", "sff-8472"},
          {"/identifier", 3},
          {"/connector", 7},
          {"/vendor",
           {{"name", "BRAVIK OPTICS"},
            {"oui", "00:17:6a"},
            {"part_number", "BRV-SFP-10G-SR"},
            {"revision", "A1"},
            {"serial_number", "SN0012345"},
            {"date_code", "230115"}}},
          {"/wavelength_nm", 850.0},
          {"/nominal_bit_rate_mbd", 10300},
          {"/checksums_ok", true},
          {"/checksums", {{"base", true}, {"extended", true}, {"diagnostics", true}}},
          {"/lane_count", 1},
          {"/calibration", "internal"},
          {"/diagnostics/temperature_c", 41.5},
          {"/diagnostics/supply_v", 3.3},
          {"/diagnostics/lanes", {{{"tx_bias_ma", 6.0}, {"tx_power_mw", 0.5}, {"rx_power_mw", 0.4}}}},
          {"/thresholds", kThresholds},
          {"/flags/temperature_c", flags(false, false, true, false)},
          {"/flags/supply_v", kClear},
          {"/flags/lanes",
           {{{"tx_bias_ma", kClear}, {"tx_power_mw", kClear}, {"rx_power_mw", flags(false, true, false, false)}}}},
      });
}

TEST(Sff8472Decode, ExternallyCalibratedModuleGoesThroughSlopesOffsetsAndThePolynomial) {
  // The values module_images.cpp states for its raw readings and constants; rx power is
  // 2^-40 x^4 + 2^-30 x^3 + 2^-10 x^2 + 1.5 x - 50 (in 0.1 uW) of the raw reading x, written at
  // the field's resolution of 0.1 uW (0.68782... mW is 0.6878).
  expectFields(sfpImage({.externalCalibration = true}),
               {
                   {"/calibration", "external"},
                   {"/checksums_ok", true},
                   {"/diagnostics/temperature_c", 42.0},
                   {"/diagnostics/supply_v", 3.3},
                   {"/diagnostics/lanes/0", {{"tx_bias_ma", 5.8}, {"tx_power_mw", 0.5}, {"rx_power_mw", 0.6878}}},
                   {"/thresholds/temperature_c", limits(40.0, 0.0, 36.875, 2.5)},
                   {"/thresholds/supply_v", limits(3.6, 3.0, 3.5, 3.1)},
                   {"/thresholds/tx_bias_ma", limits(11.8, 2.2, 10.0, 2.8)},
                   {"/thresholds/tx_power_mw", limits(1.0, 0.1, 0.8, 0.2)},
                   {"/thresholds/rx_power_mw", limits(1.3338, 0.011, 0.9854, 0.0289)},
               });
  expectFields(
      sfpImage({.externalCalibration = true, .linearRxPower = true}),
      {{"/diagnostics/lanes/0/rx_power_mw", 0.295}, {"/thresholds/rx_power_mw", limits(0.445, 0.01, 0.37, 0.025)}});
}

TEST(Sff8472Decode, WhatTheModuleDoesNotHaveIsNull) {
  // A passive copper cable: no wavelength (bytes 60-61 are its compliance), no diagnostics.
  expectFields(sfpImage({.copper = true}), {
                                               {"/connector", 0x21},
                                               {"/wavelength_nm", nullptr},
                                               {"/calibration", nullptr},
                                               {"/diagnostics", nullptr},
                                               {"/thresholds", nullptr},
                                               {"/flags", nullptr},
                                               {"/checksums", {{"base", true}, {"extended", true}}},
                                           });
  // Diagnostics implemented but 0xA2 not in the image.
  ModuleImage identificationOnly = sfpImage({});
  identificationOnly.resize(256);
  expectFields(identificationOnly, {{"/diagnostics", nullptr}, {"/thresholds", nullptr}, {"/flags", nullptr}});
  // No alarm and warning flags (byte 93 bit 7): thresholds stay, flags go.
  expectFields(withByte(sfpImage({}), 93, 0x00, 64, 94, 95),
               {{"/flags", nullptr}, {"/thresholds/supply_v", limits(3.6, 3.0, 3.5, 3.1)}, {"/checksums_ok", true}});
  // An unspecified OUI (all zero), no nominal bit rate, a wavelength of 0.
  ModuleImage unspecified = sfpImage({});
  for (const std::size_t offset : {37, 38, 39, 12, 60, 61}) unspecified.at(offset) = 0;
  MemoryWriter(unspecified, 0, 0).checksum(0, 62, 63);
  expectFields(unspecified,
               {{"/vendor/oui", nullptr}, {"/nominal_bit_rate_mbd", nullptr}, {"/wavelength_nm", nullptr}});
}

TEST(Sff8472Decode, NominalBitRateAboveByte12GoesToByte66) {
  ModuleImage image = withByte(sfpImage({}), 12, 0xFF, 0, 62, 63);
  expectFields(withByte(image, 66, 100, 64, 94, 95), {{"/nominal_bit_rate_mbd", 25000}, {"/checksums_ok", true}});
}

TEST(Sff8636Decode, PagedModuleWithThresholdsInPage03h) {
  std::vector<json> lanes;
  for (int lane = 0; lane < 4; ++lane) {
    lanes.push_back(
        {{"tx_bias_ma", 6.0 + 0.2 * lane}, {"tx_power_mw", 0.5 + 0.01 * lane}, {"rx_power_mw", 0.4 + 0.01 * lane}});
  }
  const json laneFlags = {
      {{"tx_bias_ma", flags(true, false, false, false)}, {"tx_power_mw", kClear}, {"rx_power_mw", kClear}},
      {{"tx_bias_ma", kClear}, {"tx_power_mw", kClear}, {"rx_power_mw", flags(false, false, false, true)}},
      {{"tx_bias_ma", kClear}, {"tx_power_mw", kClear}, {"rx_power_mw", kClear}},
      {{"tx_bias_ma", kClear}, {"tx_power_mw", flags(false, true, false, false)}, {"rx_power_mw", kClear}},
  };
  expectFields(qsfpImage(false), {
                                     {"/type", "sff-8636"},
                                     {"/identifier", 0x11},
                                     {"/connector", 0x0C},
                                     {"/vendor",
                                      {{"name", "BRAVIK OPTICS"},
                                       {"oui", "00:1b:21"},
                                       {"part_number", "BRV-QSFP28-SR4"},
                                       {"revision", "B0"},
                                       {"serial_number", "QSN0098765"},
                                       {"date_code", "221130"}}},
                                     {"/wavelength_nm", 850.0},
                                     {"/nominal_bit_rate_mbd", 25750},  // byte 140 = 0xFF: byte 222 x 250
                                     {"/checksums_ok", true},
                                     {"/checksums", {{"base", true}, {"extended", true}}},
                                     {"/lane_count", 4},
                                     {"/flat_memory", false},
                                     {"/diagnostics/temperature_c", 41.5},
                                     {"/diagnostics/supply_v", 3.3},
                                     {"/diagnostics/lanes", lanes},
                                     {"/thresholds", kThresholds},
                                     {"/flags/temperature_c", flags(false, false, true, false)},
                                     {"/flags/supply_v", flags(false, false, false, true)},
                                     {"/flags/lanes", laneFlags},
                                 });
}

TEST(Sff8636Decode, FlatMemoryHasNoThresholds) {
  expectFields(qsfpImage(true), {{"/flat_memory", true},
                                 {"/thresholds", nullptr},
                                 {"/diagnostics/lanes/3/tx_bias_ma", 6.6},
                                 {"/flags/supply_v", flags(false, false, false, true)},
                                 {"/vendor/serial_number", "QSN0098765"}});
  // A flat memory with pages after it all the same: they are not its pages.
  ModuleImage flatWithMore = qsfpImage(false);
  flatWithMore[2] = 0x04;
  expectFields(flatWithMore, {{"/thresholds", nullptr}});
  // A paged memory in the 256-byte layout, which holds no page 03h.
  ModuleImage cut = qsfpImage(false);
  cut.resize(256);
  expectFields(cut, {{"/thresholds", nullptr}, {"/diagnostics/temperature_c", 41.5}, {"/layout", "sff-8636-256"}});
}

TEST(Sff8636Decode, MonitorsTheModuleDoesNotHaveAreNull) {
  // Byte 220 bit 2 clear: no transmitted power measurement.
  expectFields(withByte(qsfpImage(false), 220, 0x08, 192, 222, 223), {{"/diagnostics/lanes/0/tx_power_mw", nullptr},
                                                                      {"/thresholds/tx_power_mw", nullptr},
                                                                      {"/flags/lanes/3/tx_power_mw", nullptr},
                                                                      {"/diagnostics/lanes/0/tx_bias_ma", 6.0},
                                                                      {"/checksums_ok", true}});
  // Transmitter technology 1010b: a copper cable, its bytes 186-187 are no wavelength.
  expectFields(withByte(qsfpImage(false), 147, 0xA0, 128, 190, 191), {{"/wavelength_nm", nullptr}});
}

TEST(CmisDecode, PagedModuleWithEightLanes) {
  std::vector<json> lanes;
  std::vector<json> laneFlags;
  for (int lane = 0; lane < 8; ++lane) {
    lanes.push_back(
        {{"tx_bias_ma", 6.0 + 0.2 * lane}, {"tx_power_mw", 0.5 + 0.01 * lane}, {"rx_power_mw", 0.4 + 0.01 * lane}});
    laneFlags.push_back({{"tx_bias_ma", lane == 0 ? flags(true, false, false, false) : kClear},
                         {"tx_power_mw", lane == 2 ? flags(false, false, true, false) : kClear},
                         {"rx_power_mw", lane == 7 ? flags(false, true, false, false) : kClear}});
  }
  expectFields(cmisImage(false), {
                                     {"/type", "cmis"},
                                     {"/identifier", 0x18},
                                     {"/connector", 0x0C},
                                     {"/vendor",
                                      {{"name", "BRAVIK OPTICS"},
                                       {"oui", "00:02:c9"},
                                       {"part_number", "BRV-QDD-400G-SR8"},
                                       {"revision", "C2"},
                                       {"serial_number", "DDN0054321"},
                                       {"date_code", "240301"}}},
                                     {"/wavelength_nm", 850.0},
                                     {"/nominal_bit_rate_mbd", nullptr},
                                     {"/checksums_ok", true},
                                     {"/checksums", {{"page_00h", true}, {"page_01h", true}, {"page_02h", true}}},
                                     {"/lane_count", 8},
                                     {"/flat_memory", false},
                                     {"/cmis_revision", "5.0"},
                                     {"/diagnostics/temperature_c", 41.5},
                                     {"/diagnostics/supply_v", 3.3},
                                     {"/diagnostics/lanes", lanes},
                                     {"/thresholds", kThresholds},
                                     {"/flags/temperature_c", flags(false, false, true, false)},
                                     {"/flags/supply_v", flags(false, true, false, false)},
                                     {"/flags/lanes", laneFlags},
                                 });
}

TEST(CmisDecode, FlatMemoryHasNoLanesNoThresholdsNoWavelength) {
  expectFields(cmisImage(true), {{"/flat_memory", true},
                                 {"/wavelength_nm", nullptr},
                                 {"/thresholds", nullptr},
                                 {"/diagnostics/temperature_c", 41.5},
                                 {"/diagnostics/lanes", json::array()},
                                 {"/flags/lanes", json::array()},
                                 {"/flags/supply_v", flags(false, true, false, false)},
                                 {"/checksums", {{"page_00h", true}}}});
}

TEST(CmisDecode, LaneCountAndSupportedMonitorsComeFromTheModule) {
  // The first application's media lane count (byte 88 bits 3-0): 4 lanes.
  const json fourLanes = decodedJson(withByte(cmisImage(false), 88, 0x84));
  EXPECT_EQ(fourLanes["lane_count"], 4);
  EXPECT_EQ(fourLanes["diagnostics"]["lanes"].size(), 4U);
  EXPECT_EQ(fourLanes["flags"]["lanes"].size(), 4U);
  // Page 01h byte 160 = 0: no lane monitors (bias multiplier 1); byte 159 bit 1 clear: no supply.
  ModuleImage unmonitored = withByte(cmisImage(false), 256 + 160 - 128, 0x00);
  unmonitored = withByte(unmonitored, 256 + 159 - 128, 0x01);
  MemoryWriter(unmonitored, 256, 128).checksum(130, 254, 255);
  expectFields(unmonitored,
               {{"/diagnostics/supply_v", nullptr},
                {"/diagnostics/temperature_c", 41.5},
                {"/diagnostics/lanes/5", {{"tx_bias_ma", nullptr}, {"tx_power_mw", nullptr}, {"rx_power_mw", nullptr}}},
                {"/thresholds/tx_bias_ma", nullptr},
                {"/thresholds/supply_v", nullptr},
                {"/thresholds/temperature_c", limits(75.0, -5.0, 70.0, 0.0)},
                {"/flags/supply_v", nullptr},
                {"/checksums_ok", true}});
  // The 640-byte layout the ioctl path writes holds page 03h where the 768-byte one holds 10h,
  // and no 11h: no lanes, the thresholds of page 02h stay.
  ModuleImage cut = cmisImage(false);
  cut.resize(640);
  expectFields(cut, {{"/diagnostics/lanes", json::array()},
                     {"/lane_status", json::array()},
                     {"/thresholds/supply_v", limits(3.6, 3.0, 3.5, 3.1)},
                     {"/layout", "cmis-640"}});
}

TEST(ModuleDecode, AFailedChecksumIsReportedAndTheDecodeGoesOn) {
  struct Case {
    const char* name;
    ModuleImage image;
    const char* failed;
    const char* pointer;
    json expected;
  };
  const std::vector<Case> cases = {
      {"SFF-8472 base", withByte(sfpImage({}), 20, 'X'), "base", "/vendor/name", "XRAVIK OPTICS"},
      {"SFF-8472 extended", withByte(sfpImage({}), 68, 'X'), "extended", "/vendor/serial_number", "XN0012345"},
      {"SFF-8472 diagnostics", withByte(sfpImage({}), 256 + 10, 0x8D), "diagnostics", "/thresholds/supply_v/high_alarm",
       3.6},
      {"SFF-8636 base", withByte(qsfpImage(false), 148, 'X'), "base", "/vendor/name", "XRAVIK OPTICS"},
      {"SFF-8636 extended", withByte(qsfpImage(false), 212, '3'), "extended", "/vendor/date_code", "321130"},
      {"CMIS page 00h", withByte(cmisImage(false), 129, 'X'), "page_00h", "/vendor/name", "XRAVIK OPTICS"},
  };
  for (const auto& [name, image, failed, pointer, expected] : cases) {
    SCOPED_TRACE(name);
    const json decoded = decodedJson(image);
    EXPECT_EQ(decoded["checksums_ok"], false);
    for (const auto& [check, matches] : decoded["checksums"].items()) EXPECT_EQ(matches, check != failed) << check;
    EXPECT_TRUE(matchesJson(expected, decoded.at(json::json_pointer(pointer)), pointer));
  }
}

TEST(ModuleDecode, ImagesItCannotDecodeGiveAnErrorAndTheIdentifier) {
  struct Case {
    ModuleImage image;
    json expected;
  };
  const std::vector<Case> cases = {
      {{}, {{"error", "empty image"}, {"identifier", nullptr}}},
      {ModuleImage(100, 0x03), {{"error", "truncated image: 100 bytes"}, {"identifier", nullptr}}},
      {ModuleImage(255, 0x03), {{"error", "truncated image: 255 bytes"}, {"identifier", nullptr}}},
      {ModuleImage(256, 0x42), {{"error", "unsupported module type 0x42"}, {"identifier", 0x42}}},
      {ModuleImage(640, 0x00), {{"error", "unsupported module type 0x00"}, {"identifier", 0}}},
      {ModuleImage(256, 0xFF), {{"error", "unsupported module type 0xFF"}, {"identifier", 0xFF}}},
  };
  for (const auto& [image, expected] : cases) {
    SCOPED_TRACE(expected.dump());
    EXPECT_EQ(decodedJson(image), expected);
  }
  char text[64] = {};
  ASSERT_GT(BravikModule_Decode(nullptr, 512, text, sizeof text), 0U);
  EXPECT_EQ(json::parse(text), json({{"error", "empty image"}, {"identifier", nullptr}}));
}

TEST(ModuleDecode, TextFieldsLoseTheirPaddingAndKeepToPrintableAscii) {
  ModuleImage image = sfpImage({});
  MemoryWriter a0(image, 0, 0);
  const char name[16] = {'A', 'B', '\0', 'C', '\t', 'D', ' ', ' ', '\0', ' ', '\0', '\0', '\0', '\0', '\0', '\0'};
  for (std::size_t index = 0; index < sizeof name; ++index) a0.byte(20 + index, static_cast<std::uint8_t>(name[index]));
  a0.byte(40, 0xE9);  // no ASCII character
  a0.text(56, "", 4);
  a0.checksum(0, 62, 63);
  expectFields(image,
               {{"/vendor/name", "AB?C?D"}, {"/vendor/part_number", "?RV-SFP-10G-SR"}, {"/vendor/revision", ""}});
}

TEST(ModuleDecode, ABufferTooSmallGetsNothingButTheNeededSize) {
  const ModuleImage image = cmisImage(false);
  const auto length = static_cast<std::uint32_t>(image.size());
  const std::uint32_t needed = BravikModule_Decode(image.data(), length, nullptr, 0);
  ASSERT_GT(needed, 1000U);
  for (const std::uint32_t capacity : {1U, 100U, needed - 1, needed}) {
    SCOPED_TRACE(capacity);
    std::string buffer(needed + 8, '#');
    EXPECT_EQ(BravikModule_Decode(image.data(), length, buffer.data(), capacity), needed);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer.find_first_not_of('#', 1), std::string::npos);
  }
  std::string untouched(8, '#');
  EXPECT_EQ(BravikModule_Decode(image.data(), length, untouched.data(), 0), needed);
  EXPECT_EQ(untouched, std::string(8, '#'));
  std::string exact(needed + 1, '#');
  EXPECT_EQ(BravikModule_Decode(image.data(), length, exact.data(), needed + 1), needed);
  EXPECT_EQ(std::strlen(exact.c_str()), needed);
  EXPECT_TRUE(json::accept(exact.c_str()));
}

TEST(ModuleDecode, VersionText) { EXPECT_STREQ(BravikModule_Version(), "1.0.0"); }

}  // namespace
