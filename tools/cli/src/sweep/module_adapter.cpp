#include "sweep/module_adapter.h"

#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Bravik.h"
#include "board/module_memory.h"

namespace bravik::cli {
namespace {

using Json = nlohmann::json;

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint8_t kSuccess = 1;
constexpr std::uint8_t kMemoryDevice = 0xA0;
constexpr std::uint8_t kNothingAnswers = 0xFF;
constexpr std::array<const char*, 4> kFlagNames = {"high_alarm", "low_alarm", "high_warning", "low_warning"};
constexpr std::array<const char*, 3> kLaneQuantities = {"tx_bias_ma", "tx_power_mw", "rx_power_mw"};

// The reader names the exchange that failed ("I2C_Read of device 0xA0 at offset 0x80 failed");
// anything else is the module's own doing.
bool isExchangeFailure(const std::string& error) { return error.find("failed") != std::string::npos; }

double numberAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<double>() : kMissing;
}

std::string textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void collectFlags(const Json& flags, const std::string& name, ModuleSnapshot& snapshot) {
  if (!flags.is_object()) return;
  for (const char* flag : kFlagNames) {
    const auto found = flags.find(flag);
    if (found == flags.end() || !found->is_boolean() || !found->get<bool>()) continue;
    const bool alarm = std::string(flag).ends_with("alarm");
    (alarm ? snapshot.alarms : snapshot.warnings).push_back(name + " " + flag);
  }
}

// The link flags the decoder does not give yet, straight from the image, where each standard
// keeps them (the image is laid out as the module reader writes it).
namespace link_flags {

constexpr std::size_t kPage = 128;
// SFF-8472: A0h byte 65 says which signals are implemented; A2h byte 110 carries their state.
constexpr std::size_t kSfpOptions = 65;
constexpr std::uint8_t kSfpLosImplemented = 0x02;
constexpr std::uint8_t kSfpTxFaultImplemented = 0x08;
constexpr std::size_t kSfpStatus = 2 * kPage + 110;
constexpr std::uint8_t kSfpRxLos = 0x02;
constexpr std::uint8_t kSfpTxFault = 0x04;
// SFF-8636 lower page: byte 3 RX LOS in bits 0-3, byte 4 TX fault in bits 0-3, byte 5 RX CDR
// loss of lock in bits 0-3 and TX in bits 4-7.
constexpr std::size_t kQsfpLos = 3;
constexpr std::size_t kQsfpTxFault = 4;
constexpr std::size_t kQsfpLossOfLock = 5;
// CMIS page 11h, the sixth page of the image: TX fault 135, TX loss of lock 137, RX LOS 147, RX
// loss of lock 148, a bit per lane.
constexpr std::size_t kCmisPage11 = 5 * kPage - kPage;  // image offset of byte 128 of page 11h
constexpr std::size_t kCmisTxFault = kCmisPage11 + 135;
constexpr std::size_t kCmisTxLossOfLock = kCmisPage11 + 137;
constexpr std::size_t kCmisRxLos = kCmisPage11 + 147;
constexpr std::size_t kCmisRxLossOfLock = kCmisPage11 + 148;
constexpr unsigned kTransmitShift = 4;

bool bit(const std::vector<std::uint8_t>& image, std::size_t at, std::size_t lane) {
  return at < image.size() && lane < 8 && ((image[at] >> lane) & 1U) != 0;
}

void read(const std::string& type, const std::vector<std::uint8_t>& image, std::vector<LaneSnapshot>& lanes) {
  for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
    LaneSnapshot& values = lanes[lane];
    if (type == "sff-8472" && image.size() > kSfpStatus) {
      if ((image[kSfpOptions] & kSfpLosImplemented) != 0) values.rxLos = (image[kSfpStatus] & kSfpRxLos) != 0;
      if ((image[kSfpOptions] & kSfpTxFaultImplemented) != 0) values.txFault = (image[kSfpStatus] & kSfpTxFault) != 0;
    } else if (type == "sff-8636") {
      values.rxLos = bit(image, kQsfpLos, lane);
      values.txFault = bit(image, kQsfpTxFault, lane);
      values.lossOfLock = bit(image, kQsfpLossOfLock, lane) || bit(image, kQsfpLossOfLock, lane + kTransmitShift);
    } else if (type == "cmis" && image.size() > kCmisRxLossOfLock) {
      values.rxLos = bit(image, kCmisRxLos, lane);
      values.txFault = bit(image, kCmisTxFault, lane);
      values.lossOfLock = bit(image, kCmisRxLossOfLock, lane) || bit(image, kCmisTxLossOfLock, lane);
    }
  }
}

}  // namespace link_flags

}  // namespace

SweepModule::SweepModule(const ConnectedSlot& slot) : slot_(slot), memory_(slot, ModuleDeviceOptions{}) {
  // The decoder's own values: a sweep takes the module's readings at every supply it sets.
  const Json decoded = Json::parse(memory_.json(), nullptr, false);
  if (!decoded.is_object() || decoded.contains("error")) {
    throw BoardError("the module on board " + slot_.board() +
                     " cannot be decoded: " + (decoded.is_object() ? decoded["error"].dump() : std::string("no JSON")));
  }
  identity_.type = textAt(decoded, "type");
  identity_.description = textAt(decoded, "description");
  if (const auto vendor = decoded.find("vendor"); vendor != decoded.end() && vendor->is_object()) {
    identity_.vendor = textAt(*vendor, "name");
    identity_.partNumber = textAt(*vendor, "part_number");
    identity_.serialNumber = textAt(*vendor, "serial_number");
  }
  const double lanes = numberAt(decoded, "lane_count");
  identity_.lanes = std::isfinite(lanes) && lanes > 0 ? static_cast<std::size_t>(lanes) : 1;
}

ModuleSnapshot SweepModule::sample() {
  ModuleSnapshot snapshot;
  try {
    memory_.refresh();
  } catch (const BoardError& error) {
    if (isExchangeFailure(error.what())) throw;
    snapshot.answered = false;
    return snapshot;
  }
  const Json decoded = Json::parse(memory_.json(), nullptr, false);
  const Json diagnostics = decoded.is_object() ? decoded.value("diagnostics", Json::object()) : Json::object();
  snapshot.temperatureC = diagnostics.is_object() ? numberAt(diagnostics, "temperature_c") : kMissing;
  snapshot.supplyV = diagnostics.is_object() ? numberAt(diagnostics, "supply_v") : kMissing;
  if (const auto lanes = diagnostics.find("lanes");
      diagnostics.is_object() && lanes != diagnostics.end() && lanes->is_array()) {
    for (const Json& lane : *lanes) {
      snapshot.lanes.push_back({numberAt(lane, kLaneQuantities[0]),
                                numberAt(lane, kLaneQuantities[1]),
                                numberAt(lane, kLaneQuantities[2]),
                                {},
                                {},
                                {}});
    }
  }
  const Json flags = decoded.is_object() ? decoded.value("flags", Json::object()) : Json::object();
  if (flags.is_object()) {
    for (const char* quantity : {"temperature_c", "supply_v"}) {
      if (flags.contains(quantity)) collectFlags(flags[quantity], quantity, snapshot);
    }
    if (const auto lanes = flags.find("lanes"); lanes != flags.end() && lanes->is_array()) {
      for (std::size_t lane = 0; lane < lanes->size(); ++lane) {
        for (const char* quantity : kLaneQuantities) {
          if ((*lanes)[lane].contains(quantity)) {
            collectFlags((*lanes)[lane][quantity], "lane " + std::to_string(lane + 1) + " " + quantity, snapshot);
          }
        }
      }
    }
  }
  link_flags::read(identity_.type, memory_.image(), snapshot.lanes);
  return snapshot;
}

bool SweepModule::answersAtMemory() const {
  std::uint8_t identifier = 0;
  std::uint8_t result = 0;
  {
    const WaitScope wait(slot_.waitNotice(), "I2C_Read of the module's identifier");
    result = I2C_Read(slot_.number(), 0, kMemoryDevice, 1, &identifier, 1, 1);
  }
  slot_.require(result, "I2C_Read of device 0xA0");
  return identifier != kNothingAnswers && !memory_.image().empty() && identifier == memory_.image()[0];
}

}  // namespace bravik::cli
