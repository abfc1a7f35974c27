// Every key of the decoder's JSON, defined once: the writer builds the text from these names and
// a test checks docs/modules.md against the list.
#pragma once

#include <array>
#include <string_view>

namespace bravik::module::key {

// The module.
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kIdentifier = "identifier";
inline constexpr std::string_view kDescription = "description";
inline constexpr std::string_view kConnector = "connector";
inline constexpr std::string_view kConnectorName = "connector_name";
inline constexpr std::string_view kVendor = "vendor";
inline constexpr std::string_view kWavelengthNm = "wavelength_nm";
inline constexpr std::string_view kNominalBitRateMbd = "nominal_bit_rate_mbd";
inline constexpr std::string_view kChecksumsOk = "checksums_ok";
inline constexpr std::string_view kChecksums = "checksums";
inline constexpr std::string_view kLaneCount = "lane_count";
inline constexpr std::string_view kCalibration = "calibration";
inline constexpr std::string_view kFlatMemory = "flat_memory";
inline constexpr std::string_view kCmisRevision = "cmis_revision";
inline constexpr std::string_view kDiagnostics = "diagnostics";
inline constexpr std::string_view kThresholds = "thresholds";
inline constexpr std::string_view kFlags = "flags";
inline constexpr std::string_view kLayout = "layout";
inline constexpr std::string_view kMissingPages = "missing_pages";
inline constexpr std::string_view kPowered = "powered";
inline constexpr std::string_view kLaneStatus = "lane_status";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kPower = "power";
inline constexpr std::string_view kDeviceTechnology = "device_technology";
inline constexpr std::string_view kMediaInterfaceTechnology = "media_interface_technology";
inline constexpr std::string_view kModuleState = "module_state";
inline constexpr std::string_view kModuleFlags = "module_flags";
inline constexpr std::string_view kMediaType = "media_type";
inline constexpr std::string_view kApplications = "applications";
inline constexpr std::string_view kFirmware = "firmware";
inline constexpr std::string_view kError = "error";

// vendor
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kOui = "oui";
inline constexpr std::string_view kPartNumber = "part_number";
inline constexpr std::string_view kRevision = "revision";
inline constexpr std::string_view kSerialNumber = "serial_number";
inline constexpr std::string_view kDateCode = "date_code";

// checksums (and "diagnostics", above)
inline constexpr std::string_view kBase = "base";
inline constexpr std::string_view kExtended = "extended";
inline constexpr std::string_view kPage00h = "page_00h";
inline constexpr std::string_view kPage01h = "page_01h";
inline constexpr std::string_view kPage02h = "page_02h";

// diagnostics, thresholds, flags: the quantities and their levels
inline constexpr std::string_view kTemperatureC = "temperature_c";
inline constexpr std::string_view kSupplyV = "supply_v";
inline constexpr std::string_view kLanes = "lanes";
inline constexpr std::string_view kTxBiasMa = "tx_bias_ma";
inline constexpr std::string_view kTxPowerMw = "tx_power_mw";
inline constexpr std::string_view kRxPowerMw = "rx_power_mw";
inline constexpr std::string_view kTxPowerDbm = "tx_power_dbm";
inline constexpr std::string_view kRxPowerDbm = "rx_power_dbm";
inline constexpr std::string_view kHighAlarm = "high_alarm";
inline constexpr std::string_view kLowAlarm = "low_alarm";
inline constexpr std::string_view kHighWarning = "high_warning";
inline constexpr std::string_view kLowWarning = "low_warning";

// lane_status
inline constexpr std::string_view kTxFault = "tx_fault";
inline constexpr std::string_view kTxLos = "tx_los";
inline constexpr std::string_view kTxCdrLol = "tx_cdr_lol";
inline constexpr std::string_view kRxLos = "rx_los";
inline constexpr std::string_view kRxCdrLol = "rx_cdr_lol";
inline constexpr std::string_view kDataPathState = "data_path_state";

// status (SFF-8472; also tx_fault, rx_los)
inline constexpr std::string_view kTxDisable = "tx_disable";
inline constexpr std::string_view kSoftTxDisable = "soft_tx_disable";
inline constexpr std::string_view kRateSelect1 = "rate_select_1";
inline constexpr std::string_view kRateSelect0 = "rate_select_0";
inline constexpr std::string_view kSoftRateSelect = "soft_rate_select";
inline constexpr std::string_view kDataReady = "data_ready";

// power
inline constexpr std::string_view kPowerClass = "power_class";
inline constexpr std::string_view kMaxPowerW = "max_power_w";
inline constexpr std::string_view kLowPowerMode = "low_power_mode";
inline constexpr std::string_view kPowerOverride = "power_override";

// device_technology
inline constexpr std::string_view kTransmitter = "transmitter";
inline constexpr std::string_view kWavelengthControl = "wavelength_control";
inline constexpr std::string_view kCooled = "cooled";
inline constexpr std::string_view kApdDetector = "apd_detector";
inline constexpr std::string_view kTunable = "tunable";

// module_flags
inline constexpr std::string_view kModuleStateChanged = "module_state_changed";
inline constexpr std::string_view kModuleFirmwareFault = "module_firmware_fault";
inline constexpr std::string_view kDataPathFirmwareFault = "data_path_firmware_fault";

// applications
inline constexpr std::string_view kHostInterface = "host_interface";
inline constexpr std::string_view kMediaInterface = "media_interface";
inline constexpr std::string_view kHostLaneCount = "host_lane_count";
inline constexpr std::string_view kMediaLaneCount = "media_lane_count";
inline constexpr std::string_view kHostLaneAssignment = "host_lane_assignment";
inline constexpr std::string_view kMediaLaneAssignment = "media_lane_assignment";

// firmware
inline constexpr std::string_view kActive = "active";
inline constexpr std::string_view kInactive = "inactive";

// Every key above, once (some names serve in two places, "diagnostics" among them).
inline constexpr std::array kAll = {kType,
                                    kIdentifier,
                                    kDescription,
                                    kConnector,
                                    kConnectorName,
                                    kVendor,
                                    kWavelengthNm,
                                    kNominalBitRateMbd,
                                    kChecksumsOk,
                                    kChecksums,
                                    kLaneCount,
                                    kCalibration,
                                    kFlatMemory,
                                    kCmisRevision,
                                    kDiagnostics,
                                    kThresholds,
                                    kFlags,
                                    kLayout,
                                    kMissingPages,
                                    kPowered,
                                    kLaneStatus,
                                    kStatus,
                                    kPower,
                                    kDeviceTechnology,
                                    kMediaInterfaceTechnology,
                                    kModuleState,
                                    kModuleFlags,
                                    kMediaType,
                                    kApplications,
                                    kFirmware,
                                    kError,
                                    kName,
                                    kOui,
                                    kPartNumber,
                                    kRevision,
                                    kSerialNumber,
                                    kDateCode,
                                    kBase,
                                    kExtended,
                                    kPage00h,
                                    kPage01h,
                                    kPage02h,
                                    kTemperatureC,
                                    kSupplyV,
                                    kLanes,
                                    kTxBiasMa,
                                    kTxPowerMw,
                                    kRxPowerMw,
                                    kTxPowerDbm,
                                    kRxPowerDbm,
                                    kHighAlarm,
                                    kLowAlarm,
                                    kHighWarning,
                                    kLowWarning,
                                    kTxFault,
                                    kTxLos,
                                    kTxCdrLol,
                                    kRxLos,
                                    kRxCdrLol,
                                    kDataPathState,
                                    kTxDisable,
                                    kSoftTxDisable,
                                    kRateSelect1,
                                    kRateSelect0,
                                    kSoftRateSelect,
                                    kDataReady,
                                    kPowerClass,
                                    kMaxPowerW,
                                    kLowPowerMode,
                                    kPowerOverride,
                                    kTransmitter,
                                    kWavelengthControl,
                                    kCooled,
                                    kApdDetector,
                                    kTunable,
                                    kModuleStateChanged,
                                    kModuleFirmwareFault,
                                    kDataPathFirmwareFault,
                                    kHostInterface,
                                    kMediaInterface,
                                    kHostLaneCount,
                                    kMediaLaneCount,
                                    kHostLaneAssignment,
                                    kMediaLaneAssignment,
                                    kActive,
                                    kInactive};

}  // namespace bravik::module::key
