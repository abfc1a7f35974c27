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
  json[key::highAlarm] = levels.highAlarm;
  json[key::lowAlarm] = levels.lowAlarm;
  json[key::highWarning] = levels.highWarning;
  json[key::lowWarning] = levels.lowWarning;
  return json;
}

template <typename Value>
Json optionalLevels(const std::optional<Levels<Value>>& value) {
  return optional(value, [](const Levels<Value>& present) { return levels(present); });
}

Json vendor(const Vendor& vendor) {
  Json json = Json::object();
  json[key::name] = vendor.name;
  json[key::oui] = optional(vendor.oui);
  json[key::partNumber] = vendor.partNumber;
  json[key::revision] = vendor.revision;
  json[key::serialNumber] = vendor.serialNumber;
  json[key::dateCode] = vendor.dateCode;
  return json;
}

Json diagnostics(const Diagnostics& diagnostics) {
  Json lanes = Json::array();
  for (const LaneMonitors& lane : diagnostics.lanes) {
    Json json = Json::object();
    json[key::txBiasMa] = optional(lane.txBiasMa);
    json[key::txPowerMw] = optional(lane.txPowerMw);
    json[key::rxPowerMw] = optional(lane.rxPowerMw);
    json[key::txPowerDbm] = optional(lane.txPowerDbm);
    json[key::rxPowerDbm] = optional(lane.rxPowerDbm);
    lanes.push_back(json);
  }
  Json json = Json::object();
  json[key::temperatureC] = optional(diagnostics.temperatureC);
  json[key::supplyV] = optional(diagnostics.supplyV);
  json[key::lanes] = lanes;
  return json;
}

Json thresholds(const Thresholds& thresholds) {
  Json json = Json::object();
  json[key::temperatureC] = optionalLevels(thresholds.temperatureC);
  json[key::supplyV] = optionalLevels(thresholds.supplyV);
  json[key::txBiasMa] = optionalLevels(thresholds.txBiasMa);
  json[key::txPowerMw] = optionalLevels(thresholds.txPowerMw);
  json[key::rxPowerMw] = optionalLevels(thresholds.rxPowerMw);
  json[key::txPowerDbm] = optionalLevels(thresholds.txPowerDbm);
  json[key::rxPowerDbm] = optionalLevels(thresholds.rxPowerDbm);
  return json;
}

Json flags(const Flags& flags) {
  Json lanes = Json::array();
  for (const LaneFlags& lane : flags.lanes) {
    Json json = Json::object();
    json[key::txBiasMa] = optionalLevels(lane.txBiasMa);
    json[key::txPowerMw] = optionalLevels(lane.txPowerMw);
    json[key::rxPowerMw] = optionalLevels(lane.rxPowerMw);
    lanes.push_back(json);
  }
  Json json = Json::object();
  json[key::temperatureC] = optionalLevels(flags.temperatureC);
  json[key::supplyV] = optionalLevels(flags.supplyV);
  json[key::lanes] = lanes;
  return json;
}

Json laneStatus(const std::vector<LaneStatus>& lanes) {
  Json json = Json::array();
  for (const LaneStatus& lane : lanes) {
    Json status = Json::object();
    status[key::txFault] = optional(lane.txFault);
    status[key::txLos] = optional(lane.txLos);
    status[key::txCdrLol] = optional(lane.txCdrLol);
    status[key::rxLos] = optional(lane.rxLos);
    status[key::rxCdrLol] = optional(lane.rxCdrLol);
    status[key::dataPathState] = optional(lane.dataPathState);
    json.push_back(status);
  }
  return json;
}

Json status(const Sff8472Status& status) {
  Json json = Json::object();
  json[key::txDisable] = status.txDisable;
  json[key::softTxDisable] = status.softTxDisable;
  json[key::rateSelect1] = status.rateSelect1;
  json[key::rateSelect0] = status.rateSelect0;
  json[key::softRateSelect] = status.softRateSelect;
  json[key::txFault] = status.txFault;
  json[key::rxLos] = status.rxLos;
  json[key::dataReady] = status.dataReady;
  return json;
}

Json power(const Power& power) {
  Json json = Json::object();
  json[key::powerClass] = optional(power.powerClass);
  json[key::maxPowerW] = optional(power.maxPowerW);
  json[key::lowPowerMode] = optional(power.lowPowerMode);
  json[key::powerOverride] = optional(power.powerOverride);
  return json;
}

Json deviceTechnology(const DeviceTechnology& technology) {
  Json json = Json::object();
  json[key::transmitter] = technology.transmitter;
  json[key::wavelengthControl] = technology.wavelengthControl;
  json[key::cooled] = technology.cooled;
  json[key::apdDetector] = technology.apdDetector;
  json[key::tunable] = technology.tunable;
  return json;
}

Json moduleFlags(const ModuleFlags& flags) {
  Json json = Json::object();
  json[key::moduleStateChanged] = flags.moduleStateChanged;
  json[key::moduleFirmwareFault] = flags.moduleFirmwareFault;
  json[key::dataPathFirmwareFault] = flags.dataPathFirmwareFault;
  return json;
}

Json applications(const std::vector<Application>& applications) {
  Json json = Json::array();
  for (const Application& application : applications) {
    Json entry = Json::object();
    entry[key::hostInterface] = application.hostInterface;
    entry[key::mediaInterface] = application.mediaInterface;
    entry[key::hostLaneCount] = application.hostLaneCount;
    entry[key::mediaLaneCount] = application.mediaLaneCount;
    entry[key::hostLaneAssignment] = application.hostLaneAssignment;
    entry[key::mediaLaneAssignment] = optional(application.mediaLaneAssignment);
    json.push_back(entry);
  }
  return json;
}

Json firmware(const Firmware& firmware) {
  Json json = Json::object();
  json[key::active] = firmware.active;
  json[key::inactive] = optional(firmware.inactive);
  return json;
}

Json moduleObject(const Module& module) {
  Json json = Json::object();
  json[key::type] = standardName(module.standard);
  json[key::identifier] = module.identifier;
  json[key::description] = module.description;
  json[key::connector] = module.connector;
  json[key::vendor] = vendor(module.vendor);
  json[key::wavelengthNm] = optional(module.wavelengthNm);
  json[key::nominalBitRateMbd] = optional(module.nominalBitRateMbd);
  json[key::checksumsOk] = optional(module.checksumsOk());
  Json checks = Json::object();
  for (const Checksum& check : module.checksums) checks[check.name] = check.matches;
  json[key::checksums] = module.checksums.empty() ? Json(nullptr) : checks;
  json[key::laneCount] = module.laneCount;
  const bool sff8472 = module.standard == Standard::sff8472;
  const bool cmis = module.standard == Standard::cmis;
  if (sff8472) json[key::calibration] = optional(module.calibration);
  if (!sff8472) json[key::flatMemory] = optional(module.flatMemory);
  if (cmis) json[key::cmisRevision] = optional(module.cmisRevision);
  json[key::diagnostics] = optional(module.diagnostics, diagnostics);
  json[key::thresholds] = optional(module.thresholds, thresholds);
  json[key::flags] = optional(module.flags, flags);

  json[key::connectorName] = module.connectorName;
  json[key::layout] = module.layout;
  json[key::missingPages] = module.missingPages;
  json[key::laneStatus] = laneStatus(module.laneStatus);
  if (sff8472) json[key::status] = optional(module.status, status);
  if (!sff8472) json[key::power] = optional(module.power, power);
  if (module.standard == Standard::sff8636) json[key::deviceTechnology] = optional(module.deviceTechnology, deviceTechnology);
  if (cmis) {
    json[key::mediaInterfaceTechnology] = optional(module.mediaInterfaceTechnology);
    json[key::moduleState] = optional(module.moduleState);
    json[key::moduleFlags] = optional(module.moduleFlags, moduleFlags);
    json[key::mediaType] = optional(module.mediaType);
    json[key::applications] = optional(module.applications, applications);
    json[key::firmware] = optional(module.firmware, firmware);
  }
  return json;
}

Json errorObject(const DecodeError& error) {
  Json json = Json::object();
  json[key::error] = error.error;
  json[key::identifier] = optional(error.identifier);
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
