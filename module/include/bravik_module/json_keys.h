// Every key of the decoder's JSON, defined once: the writer builds the text from these names and
// a test checks docs/modules.md against the list.
#pragma once

#include <array>
#include <string_view>

namespace bravik::module::key {

// The module.
inline constexpr std::string_view type = "type";
inline constexpr std::string_view identifier = "identifier";
inline constexpr std::string_view description = "description";
inline constexpr std::string_view connector = "connector";
inline constexpr std::string_view connectorName = "connector_name";
inline constexpr std::string_view vendor = "vendor";
inline constexpr std::string_view wavelengthNm = "wavelength_nm";
inline constexpr std::string_view nominalBitRateMbd = "nominal_bit_rate_mbd";
inline constexpr std::string_view checksumsOk = "checksums_ok";
inline constexpr std::string_view checksums = "checksums";
inline constexpr std::string_view laneCount = "lane_count";
inline constexpr std::string_view calibration = "calibration";
inline constexpr std::string_view flatMemory = "flat_memory";
inline constexpr std::string_view cmisRevision = "cmis_revision";
inline constexpr std::string_view diagnostics = "diagnostics";
inline constexpr std::string_view thresholds = "thresholds";
inline constexpr std::string_view flags = "flags";
inline constexpr std::string_view layout = "layout";
inline constexpr std::string_view missingPages = "missing_pages";
inline constexpr std::string_view laneStatus = "lane_status";
inline constexpr std::string_view status = "status";
inline constexpr std::string_view power = "power";
inline constexpr std::string_view deviceTechnology = "device_technology";
inline constexpr std::string_view mediaInterfaceTechnology = "media_interface_technology";
inline constexpr std::string_view moduleState = "module_state";
inline constexpr std::string_view moduleFlags = "module_flags";
inline constexpr std::string_view mediaType = "media_type";
inline constexpr std::string_view applications = "applications";
inline constexpr std::string_view firmware = "firmware";
inline constexpr std::string_view error = "error";

// vendor
inline constexpr std::string_view name = "name";
inline constexpr std::string_view oui = "oui";
inline constexpr std::string_view partNumber = "part_number";
inline constexpr std::string_view revision = "revision";
inline constexpr std::string_view serialNumber = "serial_number";
inline constexpr std::string_view dateCode = "date_code";

// checksums
inline constexpr std::string_view base = "base";
inline constexpr std::string_view extended = "extended";
inline constexpr std::string_view diagnosticsChecksum = "diagnostics";
inline constexpr std::string_view page00h = "page_00h";
inline constexpr std::string_view page01h = "page_01h";
inline constexpr std::string_view page02h = "page_02h";

// diagnostics, thresholds, flags: the quantities and their levels
inline constexpr std::string_view temperatureC = "temperature_c";
inline constexpr std::string_view supplyV = "supply_v";
inline constexpr std::string_view lanes = "lanes";
inline constexpr std::string_view txBiasMa = "tx_bias_ma";
inline constexpr std::string_view txPowerMw = "tx_power_mw";
inline constexpr std::string_view rxPowerMw = "rx_power_mw";
inline constexpr std::string_view txPowerDbm = "tx_power_dbm";
inline constexpr std::string_view rxPowerDbm = "rx_power_dbm";
inline constexpr std::string_view highAlarm = "high_alarm";
inline constexpr std::string_view lowAlarm = "low_alarm";
inline constexpr std::string_view highWarning = "high_warning";
inline constexpr std::string_view lowWarning = "low_warning";

// lane_status
inline constexpr std::string_view txFault = "tx_fault";
inline constexpr std::string_view txLos = "tx_los";
inline constexpr std::string_view txCdrLol = "tx_cdr_lol";
inline constexpr std::string_view rxLos = "rx_los";
inline constexpr std::string_view rxCdrLol = "rx_cdr_lol";
inline constexpr std::string_view dataPathState = "data_path_state";

// status (SFF-8472; also tx_fault, rx_los)
inline constexpr std::string_view txDisable = "tx_disable";
inline constexpr std::string_view softTxDisable = "soft_tx_disable";
inline constexpr std::string_view rateSelect1 = "rate_select_1";
inline constexpr std::string_view rateSelect0 = "rate_select_0";
inline constexpr std::string_view softRateSelect = "soft_rate_select";
inline constexpr std::string_view dataReady = "data_ready";

// power
inline constexpr std::string_view powerClass = "power_class";
inline constexpr std::string_view maxPowerW = "max_power_w";
inline constexpr std::string_view lowPowerMode = "low_power_mode";
inline constexpr std::string_view powerOverride = "power_override";

// device_technology
inline constexpr std::string_view transmitter = "transmitter";
inline constexpr std::string_view wavelengthControl = "wavelength_control";
inline constexpr std::string_view cooled = "cooled";
inline constexpr std::string_view apdDetector = "apd_detector";
inline constexpr std::string_view tunable = "tunable";

// module_flags
inline constexpr std::string_view moduleStateChanged = "module_state_changed";
inline constexpr std::string_view moduleFirmwareFault = "module_firmware_fault";
inline constexpr std::string_view dataPathFirmwareFault = "data_path_firmware_fault";

// applications
inline constexpr std::string_view hostInterface = "host_interface";
inline constexpr std::string_view mediaInterface = "media_interface";
inline constexpr std::string_view hostLaneCount = "host_lane_count";
inline constexpr std::string_view mediaLaneCount = "media_lane_count";
inline constexpr std::string_view hostLaneAssignment = "host_lane_assignment";
inline constexpr std::string_view mediaLaneAssignment = "media_lane_assignment";

// firmware
inline constexpr std::string_view active = "active";
inline constexpr std::string_view inactive = "inactive";

// Every key above, once (some names serve in two places, "diagnostics" among them).
inline constexpr std::array kAll = {
    type, identifier, description, connector, connectorName, vendor, wavelengthNm, nominalBitRateMbd, checksumsOk,
    checksums, laneCount, calibration, flatMemory, cmisRevision, diagnostics, thresholds, flags, layout, missingPages,
    laneStatus, status, power, deviceTechnology, mediaInterfaceTechnology, moduleState, moduleFlags, mediaType,
    applications, firmware, error, name, oui, partNumber, revision, serialNumber, dateCode, base, extended, page00h,
    page01h, page02h, temperatureC, supplyV, lanes, txBiasMa, txPowerMw, rxPowerMw, txPowerDbm, rxPowerDbm, highAlarm,
    lowAlarm, highWarning, lowWarning, txFault, txLos, txCdrLol, rxLos, rxCdrLol, dataPathState, txDisable,
    softTxDisable, rateSelect1, rateSelect0, softRateSelect, dataReady, powerClass, maxPowerW, lowPowerMode,
    powerOverride, transmitter, wavelengthControl, cooled, apdDetector, tunable, moduleStateChanged,
    moduleFirmwareFault, dataPathFirmwareFault, hostInterface, mediaInterface, hostLaneCount, mediaLaneCount,
    hostLaneAssignment, mediaLaneAssignment, active, inactive};

}  // namespace bravik::module::key
