// A pluggable module's decoded management memory, as C++ values: what the decoders fill, what
// the JSON writer, the command-line tool's tables and the exporter read. std::nullopt (JSON
// null) is a field the module does not have, does not advertise, or the image does not hold.
// Numbers are in the units their names say, rounded to their field's resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace bravik::module {

enum class Standard { sff8472, sff8636, cmis };

// A quantity's four levels: its thresholds (in the quantity's unit) or its flags.
template <typename Value>
struct Levels {
  Value highAlarm{};
  Value lowAlarm{};
  Value highWarning{};
  Value lowWarning{};
  bool operator==(const Levels&) const = default;
};
using Limits = Levels<double>;
using FlagSet = Levels<bool>;

struct Vendor {
  std::string name;
  std::optional<std::string> oui;  // "00:17:6a"; none for 00:00:00 (unspecified)
  std::string partNumber;
  std::string revision;
  std::string serialNumber;
  std::string dateCode;
};

struct Checksum {
  std::string name;  // "base", "extended", "diagnostics", "page_00h", ...
  bool matches = false;
};

struct LaneMonitors {
  std::optional<double> txBiasMa;
  std::optional<double> txPowerMw;
  std::optional<double> rxPowerMw;
  std::optional<double> txPowerDbm;  // none also for 0 mW, which has no dBm
  std::optional<double> rxPowerDbm;
};

struct Diagnostics {
  std::optional<double> temperatureC;
  std::optional<double> supplyV;
  std::vector<LaneMonitors> lanes;
};

struct Thresholds {
  std::optional<Limits> temperatureC;
  std::optional<Limits> supplyV;
  std::optional<Limits> txBiasMa;
  std::optional<Limits> txPowerMw;
  std::optional<Limits> rxPowerMw;
  std::optional<Limits> txPowerDbm;
  std::optional<Limits> rxPowerDbm;
};

struct LaneFlags {
  std::optional<FlagSet> txBiasMa;
  std::optional<FlagSet> txPowerMw;
  std::optional<FlagSet> rxPowerMw;
};

struct Flags {
  std::optional<FlagSet> temperatureC;
  std::optional<FlagSet> supplyV;
  std::vector<LaneFlags> lanes;
};

// Per lane: the signal flags (latched, as the module holds them) and, CMIS only, the data
// path's state ("activated", ...).
struct LaneStatus {
  std::optional<bool> txFault;
  std::optional<bool> txLos;
  std::optional<bool> txCdrLol;
  std::optional<bool> rxLos;
  std::optional<bool> rxCdrLol;
  std::optional<std::string> dataPathState;
};

// SFF-8472 0xA2 byte 110, the status/control byte, as the module reports it.
struct Sff8472Status {
  bool txDisable = false;      // the Tx_Disable pin's state
  bool softTxDisable = false;  // the host's soft Tx disable
  bool rateSelect1 = false;    // RS(1) state
  bool rateSelect0 = false;    // RS(0) / Rate_Select state
  bool softRateSelect = false;
  bool txFault = false;
  bool rxLos = false;
  bool dataReady = false;  // bit 0 is Data_Ready_Bar: clear when ready
};

// The module's power class and its maximum power; SFF-8636 also the host's power controls.
struct Power {
  std::optional<unsigned> powerClass;  // 1-8
  std::optional<double> maxPowerW;
  std::optional<bool> lowPowerMode;   // SFF-8636 byte 93 bit 1 (Power_set); CMIS byte 26 bit 4
  std::optional<bool> powerOverride;  // SFF-8636 byte 93 bit 0
};

// SFF-8636 page 00h byte 147.
struct DeviceTechnology {
  std::string transmitter;  // "1310 nm DFB"
  bool wavelengthControl = false;
  bool cooled = false;
  bool apdDetector = false;  // else a PIN detector
  bool tunable = false;
};

// One CMIS application advertisement (lower page 86-117, page 01h 176-190).
struct Application {
  unsigned hostInterface = 0;   // SFF-8024 host electrical interface code
  unsigned mediaInterface = 0;  // code in the table the media type names
  unsigned hostLaneCount = 0;
  unsigned mediaLaneCount = 0;
  unsigned hostLaneAssignment = 0;              // bit n: may start at host lane n + 1
  std::optional<unsigned> mediaLaneAssignment;  // from page 01h
};

struct ModuleFlags {
  bool moduleStateChanged = false;
  bool moduleFirmwareFault = false;
  bool dataPathFirmwareFault = false;
};

struct Firmware {
  std::string active;                   // "3.1"
  std::optional<std::string> inactive;  // from page 01h
};

struct Module {
  Standard standard = Standard::sff8472;
  unsigned identifier = 0;
  std::string description;  // the form factor, as SFF-8024 names it
  unsigned connector = 0;
  std::string connectorName;
  Vendor vendor;
  std::optional<double> wavelengthNm;
  std::optional<unsigned> nominalBitRateMbd;
  std::vector<Checksum> checksums;  // empty: none checked
  unsigned laneCount = 1;
  std::optional<std::string> calibration;  // SFF-8472: "internal", "external"
  std::optional<bool> flatMemory;          // SFF-8636, CMIS
  std::optional<std::string> cmisRevision;
  std::optional<Diagnostics> diagnostics;
  std::optional<Thresholds> thresholds;
  std::optional<Flags> flags;
  // Beyond the monitors.
  std::string layout;                      // the image layout it was decoded from, "cmis-768"
  std::vector<std::uint8_t> missingPages;  // upper pages of the layout the image lacks
  std::optional<bool> powered;             // from a read through the board; none for a file
  std::vector<LaneStatus> laneStatus;
  std::optional<Sff8472Status> status;
  std::optional<Power> power;
  std::optional<DeviceTechnology> deviceTechnology;
  std::optional<unsigned> mediaInterfaceTechnology;  // CMIS page 00h byte 212
  std::optional<std::string> moduleState;            // CMIS: "ready", "low_power", ...
  std::optional<ModuleFlags> moduleFlags;
  std::optional<unsigned> mediaType;  // CMIS lower byte 85
  std::optional<std::vector<Application>> applications;
  std::optional<Firmware> firmware;

  [[nodiscard]] std::optional<bool> checksumsOk() const {
    if (checksums.empty()) return std::nullopt;
    for (const auto& check : checksums)
      if (!check.matches) return false;
    return true;
  }
};

// An image the decoder cannot decode: why, and its identifier when it has one.
struct DecodeError {
  std::string error;
  std::optional<unsigned> identifier;
};

using Decoded = std::variant<Module, DecodeError>;

}  // namespace bravik::module
