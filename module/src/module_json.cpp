// The model written as JSON: keys from json_keys.h, in the documented order (ordered_json).
#include <nlohmann/json.hpp>

#include "bravik_module/decode.h"
#include "bravik_module/json_keys.h"

namespace bravik::module {
namespace {

using Json = nlohmann::ordered_json;

template <typename Value>
Json optional(const std::optional<Value>& value) {
  return value ? Json(*value) : Json(nullptr);
}

template <typename Value, typename Write>
Json optional(const std::optional<Value>& value, Write write) {
  return value ? write(*value) : Json(nullptr);
}

template <typename Value>
Json levels(const Levels<Value>& levels) {
  Json json = Json::object();
  json[key::kHighAlarm] = levels.highAlarm;
  json[key::kLowAlarm] = levels.lowAlarm;
  json[key::kHighWarning] = levels.highWarning;
  json[key::kLowWarning] = levels.lowWarning;
  return json;
}

template <typename Value>
Json optionalLevels(const std::optional<Levels<Value>>& value) {
  return optional(value, [](const Levels<Value>& present) { return levels(present); });
}

Json vendor(const Vendor& vendor) {
  Json json = Json::object();
  json[key::kName] = vendor.name;
  json[key::kOui] = optional(vendor.oui);
  json[key::kPartNumber] = vendor.partNumber;
  json[key::kRevision] = vendor.revision;
  json[key::kSerialNumber] = vendor.serialNumber;
  json[key::kDateCode] = vendor.dateCode;
  return json;
}

Json diagnostics(const Diagnostics& diagnostics) {
  Json lanes = Json::array();
  for (const LaneMonitors& lane : diagnostics.lanes) {
    Json json = Json::object();
    json[key::kTxBiasMa] = optional(lane.txBiasMa);
    json[key::kTxPowerMw] = optional(lane.txPowerMw);
    json[key::kRxPowerMw] = optional(lane.rxPowerMw);
    json[key::kTxPowerDbm] = optional(lane.txPowerDbm);
    json[key::kRxPowerDbm] = optional(lane.rxPowerDbm);
    lanes.push_back(json);
  }
  Json json = Json::object();
  json[key::kTemperatureC] = optional(diagnostics.temperatureC);
  json[key::kSupplyV] = optional(diagnostics.supplyV);
  json[key::kLanes] = lanes;
  return json;
}

Json thresholds(const Thresholds& thresholds) {
  Json json = Json::object();
  json[key::kTemperatureC] = optionalLevels(thresholds.temperatureC);
  json[key::kSupplyV] = optionalLevels(thresholds.supplyV);
  json[key::kTxBiasMa] = optionalLevels(thresholds.txBiasMa);
  json[key::kTxPowerMw] = optionalLevels(thresholds.txPowerMw);
  json[key::kRxPowerMw] = optionalLevels(thresholds.rxPowerMw);
  json[key::kTxPowerDbm] = optionalLevels(thresholds.txPowerDbm);
  json[key::kRxPowerDbm] = optionalLevels(thresholds.rxPowerDbm);
  return json;
}

Json flags(const Flags& flags) {
  Json lanes = Json::array();
  for (const LaneFlags& lane : flags.lanes) {
    Json json = Json::object();
    json[key::kTxBiasMa] = optionalLevels(lane.txBiasMa);
    json[key::kTxPowerMw] = optionalLevels(lane.txPowerMw);
    json[key::kRxPowerMw] = optionalLevels(lane.rxPowerMw);
    lanes.push_back(json);
  }
  Json json = Json::object();
  json[key::kTemperatureC] = optionalLevels(flags.temperatureC);
  json[key::kSupplyV] = optionalLevels(flags.supplyV);
  json[key::kLanes] = lanes;
  return json;
}

Json laneStatus(const std::vector<LaneStatus>& lanes) {
  Json json = Json::array();
  for (const LaneStatus& lane : lanes) {
    Json entry = Json::object();
    entry[key::kTxFault] = optional(lane.txFault);
    entry[key::kTxLos] = optional(lane.txLos);
    entry[key::kTxCdrLol] = optional(lane.txCdrLol);
    entry[key::kRxLos] = optional(lane.rxLos);
    entry[key::kRxCdrLol] = optional(lane.rxCdrLol);
    entry[key::kDataPathState] = optional(lane.dataPathState);
    json.push_back(entry);
  }
  return json;
}

Json status(const Sff8472Status& status) {
  Json json = Json::object();
  json[key::kTxDisable] = status.txDisable;
  json[key::kSoftTxDisable] = status.softTxDisable;
  json[key::kRateSelect1] = status.rateSelect1;
  json[key::kRateSelect0] = status.rateSelect0;
  json[key::kSoftRateSelect] = status.softRateSelect;
  json[key::kTxFault] = status.txFault;
  json[key::kRxLos] = status.rxLos;
  json[key::kDataReady] = status.dataReady;
  return json;
}

Json power(const Power& power) {
  Json json = Json::object();
  json[key::kPowerClass] = optional(power.powerClass);
  json[key::kMaxPowerW] = optional(power.maxPowerW);
  json[key::kLowPowerMode] = optional(power.lowPowerMode);
  json[key::kPowerOverride] = optional(power.powerOverride);
  return json;
}

Json deviceTechnology(const DeviceTechnology& technology) {
  Json json = Json::object();
  json[key::kTransmitter] = technology.transmitter;
  json[key::kWavelengthControl] = technology.wavelengthControl;
  json[key::kCooled] = technology.cooled;
  json[key::kApdDetector] = technology.apdDetector;
  json[key::kTunable] = technology.tunable;
  return json;
}

Json moduleFlags(const ModuleFlags& flags) {
  Json json = Json::object();
  json[key::kModuleStateChanged] = flags.moduleStateChanged;
  json[key::kModuleFirmwareFault] = flags.moduleFirmwareFault;
  json[key::kDataPathFirmwareFault] = flags.dataPathFirmwareFault;
  return json;
}

Json applications(const std::vector<Application>& applications) {
  Json json = Json::array();
  for (const Application& application : applications) {
    Json entry = Json::object();
    entry[key::kHostInterface] = application.hostInterface;
    entry[key::kMediaInterface] = application.mediaInterface;
    entry[key::kHostLaneCount] = application.hostLaneCount;
    entry[key::kMediaLaneCount] = application.mediaLaneCount;
    entry[key::kHostLaneAssignment] = application.hostLaneAssignment;
    entry[key::kMediaLaneAssignment] = optional(application.mediaLaneAssignment);
    json.push_back(entry);
  }
  return json;
}

Json firmware(const Firmware& firmware) {
  Json json = Json::object();
  json[key::kActive] = firmware.active;
  json[key::kInactive] = optional(firmware.inactive);
  return json;
}

Json moduleObject(const Module& module) {
  Json json = Json::object();
  json[key::kType] = standardName(module.standard);
  json[key::kIdentifier] = module.identifier;
  json[key::kDescription] = module.description;
  json[key::kConnector] = module.connector;
  json[key::kVendor] = vendor(module.vendor);
  json[key::kWavelengthNm] = optional(module.wavelengthNm);
  json[key::kNominalBitRateMbd] = optional(module.nominalBitRateMbd);
  json[key::kChecksumsOk] = optional(module.checksumsOk());
  Json checks = Json::object();
  for (const Checksum& check : module.checksums) checks[check.name] = check.matches;
  json[key::kChecksums] = module.checksums.empty() ? Json(nullptr) : checks;
  json[key::kLaneCount] = module.laneCount;
  const bool sff8472 = module.standard == Standard::sff8472;
  const bool cmis = module.standard == Standard::cmis;
  if (sff8472) json[key::kCalibration] = optional(module.calibration);
  if (!sff8472) json[key::kFlatMemory] = optional(module.flatMemory);
  if (cmis) json[key::kCmisRevision] = optional(module.cmisRevision);
  json[key::kDiagnostics] = optional(module.diagnostics, diagnostics);
  json[key::kThresholds] = optional(module.thresholds, thresholds);
  json[key::kFlags] = optional(module.flags, flags);

  json[key::kConnectorName] = module.connectorName;
  json[key::kLayout] = module.layout;
  json[key::kLaneStatus] = laneStatus(module.laneStatus);
  if (sff8472) json[key::kStatus] = optional(module.status, status);
  if (!sff8472) json[key::kPower] = optional(module.power, power);
  if (module.standard == Standard::sff8636)
    json[key::kDeviceTechnology] = optional(module.deviceTechnology, deviceTechnology);
  if (cmis) {
    json[key::kMediaInterfaceTechnology] = optional(module.mediaInterfaceTechnology);
    json[key::kModuleState] = optional(module.moduleState);
    json[key::kModuleFlags] = optional(module.moduleFlags, moduleFlags);
    json[key::kMediaType] = optional(module.mediaType);
    json[key::kApplications] = optional(module.applications, applications);
    json[key::kFirmware] = optional(module.firmware, firmware);
  }
  // What the read through the board found, last, as the tools have always added it.
  json[key::kMissingPages] = module.missingPages;
  json[key::kPowered] = optional(module.powered);
  return json;
}

Json errorObject(const DecodeError& error) {
  Json json = Json::object();
  json[key::kError] = error.error;
  json[key::kIdentifier] = optional(error.identifier);
  return json;
}

}  // namespace

std::string moduleJson(const Decoded& decoded) {
  if (const auto* module = std::get_if<Module>(&decoded)) return moduleObject(*module).dump();
  return errorObject(std::get<DecodeError>(decoded)).dump();
}

std::string_view standardName(Standard standard) {
  switch (standard) {
    case Standard::sff8472: return "sff-8472";
    case Standard::sff8636: return "sff-8636";
    case Standard::cmis: return "cmis";
  }
  return "";
}

}  // namespace bravik::module
