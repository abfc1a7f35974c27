#include "bravik_module_reading/module_reading.h"

#include <algorithm>
#include <array>
#include <span>

#include <nlohmann/json.hpp>

#include "BravikModule.h"
#include "module_bus.h"

namespace bravik::module {
namespace {

constexpr std::uint8_t kAbsentByte = 0xFF;
constexpr std::uint8_t kPageZero = 0x00;
// CMIS: the page of the lane monitors and flags.
constexpr std::uint8_t kLaneMonitorPage = 0x11;
constexpr std::size_t kPlanCapacity = 8;
// SFF-8472 diagnostics memory (A2h): the live values, the status byte and the flags.
constexpr std::uint8_t kLiveDiagnosticsOffset = 96;
constexpr std::size_t kLiveDiagnosticsSize = 24;
constexpr std::size_t kInitialJsonCapacity = 4096;

enum class MemoryType { sff8472, sff8636, cmis, unknown };

struct ReadPlan {
  std::vector<std::uint8_t> pages;  // upper pages after 00h, in image order
  bool diagnostics = false;         // the SFF-8472 diagnostics memory follows
  bool known = false;               // the decoder knows the identifier
};

std::span<const std::uint8_t> firstBytes(const std::vector<std::uint8_t>& image) {
  return std::span(image).first(std::min(image.size(), kMemorySize));
}

ReadPlan planOf(std::span<const std::uint8_t> first) {
  std::array<std::uint8_t, kPlanCapacity> pages{};
  std::uint8_t diagnostics = 0;
  const std::int32_t count = BravikModule_PlanRead(first.data(), static_cast<std::uint32_t>(first.size()), pages.data(),
                                                   static_cast<std::uint32_t>(pages.size()), &diagnostics);
  if (count < 0) return {};
  const auto pageCount = std::min(static_cast<std::size_t>(count), pages.size());
  return {{pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(pageCount)}, diagnostics != 0, true};
}

// The decoder alone knows the identifiers: its "type" for the first 256 bytes says which
// standard the memory follows.
MemoryType typeOf(std::span<const std::uint8_t> first) {
  const auto decoded = nlohmann::json::parse(decodeToJson({first.begin(), first.end()}), nullptr, false);
  if (!decoded.is_object()) return MemoryType::unknown;
  const auto type = decoded.find("type");
  if (type == decoded.end() || !type->is_string()) return MemoryType::unknown;
  if (*type == "sff-8472") return MemoryType::sff8472;
  if (*type == "sff-8636") return MemoryType::sff8636;
  if (*type == "cmis") return MemoryType::cmis;
  return MemoryType::unknown;
}

PageScheme schemeOf(MemoryType type) {
  return type == MemoryType::cmis ? PageScheme::bankAndPageByte : PageScheme::pageByte;
}

// After a failure with an upper page selected: page 00h again if the bus lets us, the first
// failure being the one reported.
void restorePageZeroQuietly(const ModuleBus& bus, std::uint8_t device, PageScheme scheme) {
  try {
    bus.writePageSelect(device, scheme, kPageZero);
  } catch (const BusFailure&) {
    // The bus already failed once; the caller reports that failure.
  }
}

void appendUpperPages(const ModuleBus& bus, std::uint8_t device, PageScheme scheme,
                      const std::vector<std::uint8_t>& pages, std::vector<std::uint8_t>& image) {
  try {
    for (const std::uint8_t page : pages) {
      bus.selectPage(device, scheme, page);
      const auto upper = bus.read(device, kUpperPageOffset, kHalfPageSize);
      image.insert(image.end(), upper.begin(), upper.end());
    }
    bus.selectPage(device, scheme, kPageZero);
  } catch (const BusFailure&) {
    restorePageZeroQuietly(bus, device, scheme);
    throw;
  }
}

void refreshCmisLanes(const ModuleBus& bus, std::uint8_t device, std::size_t laneMonitorStart,
                      std::vector<std::uint8_t>& image) {
  constexpr auto scheme = PageScheme::bankAndPageByte;
  try {
    bus.writePageSelect(device, scheme, kLaneMonitorPage);
    // The lower page carries the selection back (bytes 126 and 127): no read of its own for it.
    const auto lower = bus.read(device, 0, kHalfPageSize);
    ModuleBus::checkSelection(device, scheme, kLaneMonitorPage, lower[kBankSelectOffset], lower[kPageSelectOffset]);
    const auto lanes = bus.read(device, kUpperPageOffset, kHalfPageSize);
    bus.writePageSelect(device, scheme, kPageZero);
    // The image keeps the selection it was read with.
    std::copy(lower.begin(), lower.begin() + kBankSelectOffset, image.begin());
    std::copy(lanes.begin(), lanes.end(), image.begin() + static_cast<std::ptrdiff_t>(laneMonitorStart));
  } catch (const BusFailure&) {
    restorePageZeroQuietly(bus, device, scheme);
    throw;
  }
}

}  // namespace

ImageRead readModuleImage(std::uint16_t slot, const ModuleDevices& devices) {
  const ModuleBus bus(slot);
  try {
    std::vector<std::uint8_t> image(kMemorySize);
    bus.read(devices.memory, 0, std::span(image).first(kHalfPageSize));
    bus.read(devices.memory, kUpperPageOffset, std::span(image).subspan(kHalfPageSize));
    if (std::all_of(image.begin(), image.end(), [](std::uint8_t byte) { return byte == kAbsentByte; })) {
      return {{}, "no module answers at device " + byteText(devices.memory)};
    }
    const ReadPlan plan = planOf(image);
    if (!plan.known) return {image, {}};
    if (plan.diagnostics) {
      for (const std::uint8_t offset : {std::uint8_t{0}, kUpperPageOffset}) {
        const auto half = bus.read(devices.diagnostics, offset, kHalfPageSize);
        image.insert(image.end(), half.begin(), half.end());
      }
    }
    if (!plan.pages.empty()) appendUpperPages(bus, devices.memory, schemeOf(typeOf(image)), plan.pages, image);
    return {image, {}};
  } catch (const BusFailure& failure) {
    return {{}, failure.what()};
  }
}

std::string refreshDiagnostics(std::uint16_t slot, const ModuleDevices& devices, std::vector<std::uint8_t>& image) {
  if (image.size() < kMemorySize) return "no module image to refresh: " + std::to_string(image.size()) + " bytes";
  const ModuleBus bus(slot);
  const ReadPlan plan = planOf(firstBytes(image));
  try {
    switch (typeOf(firstBytes(image))) {
      case MemoryType::sff8472:
        if (plan.diagnostics && image.size() >= 2 * kMemorySize) {
          bus.read(devices.diagnostics, kLiveDiagnosticsOffset,
                   std::span(image).subspan(kMemorySize + kLiveDiagnosticsOffset, kLiveDiagnosticsSize));
        }
        break;
      case MemoryType::sff8636: bus.read(devices.memory, 0, std::span(image).first(kHalfPageSize)); break;
      case MemoryType::cmis: {
        const auto lanePage = std::find(plan.pages.begin(), plan.pages.end(), kLaneMonitorPage);
        const std::size_t laneStart =
            kMemorySize + kHalfPageSize * static_cast<std::size_t>(lanePage - plan.pages.begin());
        if (lanePage != plan.pages.end() && image.size() >= laneStart + kHalfPageSize) {
          refreshCmisLanes(bus, devices.memory, laneStart, image);
        } else {
          bus.read(devices.memory, 0, std::span(image).first(kHalfPageSize));
        }
        break;
      }
      case MemoryType::unknown: break;
    }
    return {};
  } catch (const BusFailure& failure) {
    return failure.what();
  }
}

std::string decodeToJson(const std::vector<std::uint8_t>& image) {
  std::string json(kInitialJsonCapacity, '\0');
  for (;;) {
    const std::uint32_t length = BravikModule_Decode(image.data(), static_cast<std::uint32_t>(image.size()),
                                                     json.data(), static_cast<std::uint32_t>(json.size()));
    if (length < json.size()) {
      json.resize(length);
      return json;
    }
    json.assign(static_cast<std::size_t>(length) + 1, '\0');
  }
}

}  // namespace bravik::module
