#include "module_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <optional>

#include "module_bus.h"
#include "module_kind.h"
#include "read_plan.h"

namespace bravik::module {
namespace {

constexpr std::uint8_t kAbsentByte = 0xFF;
constexpr std::uint8_t kPageZero = 0x00;
constexpr std::uint8_t kBankZero = 0x00;
constexpr std::uint8_t kBankSelectOffset = 126;
constexpr std::uint8_t kPageSelectOffset = 127;
constexpr std::uint8_t kUpperOffset = 128;
constexpr std::size_t kHalf = 128;
constexpr std::size_t kMemorySize = 256;
// CMIS: the page of the lane monitors and flags.
constexpr std::uint8_t kLaneMonitorPage = 0x11;
// SFF-8472 diagnostics memory (A2h): the live values, the status byte and the flags.
constexpr std::uint8_t kLiveDiagnosticsOffset = 96;
constexpr std::size_t kLiveDiagnosticsSize = 24;

using Page = std::array<std::uint8_t, kHalf>;

// The select bytes and an upper page read in one transfer, so that the bytes are known to come
// from the page the select bytes name even when another host selects a page between transfers.
struct SelectedPage {
  std::uint8_t bank = kBankZero;
  std::uint8_t page = kPageZero;
  Page bytes{};
};

class PagedMemory {
 public:
  PagedMemory(const ModuleBus& bus, std::uint8_t device, PageSelect select)
      : bus_(bus), device_(device), select_(select) {}

  // Bank 0 and `page` selected in one write (CMIS asks a host to write both bytes at once when the
  // bank changes, and a previous host may have left any bank), then the select bytes and bytes
  // 128-255 read back together.
  SelectedPage select(std::uint8_t page) {
    if (page != kPageZero) leftPageZero_ = true;
    writeSelect(page);
    const std::size_t selectBytes = select_ == PageSelect::bankAndPage ? 2 : 1;
    std::array<std::uint8_t, 2 + kHalf> buffer{};
    const std::span<std::uint8_t> back = std::span(buffer).first(selectBytes + kHalf);
    bus_.read(device_, static_cast<std::uint8_t>(kUpperOffset - selectBytes), back);
    SelectedPage read;
    read.bank = selectBytes == 2 ? back[0] : kBankZero;
    read.page = back[selectBytes - 1];
    std::copy(back.begin() + static_cast<std::ptrdiff_t>(selectBytes), back.end(), read.bytes.begin());
    return read;
  }

  // Why `read` is not page `page` of bank 0; empty when it is.
  [[nodiscard]] std::string mismatch(std::uint8_t page, const SelectedPage& read) const {
    if (read.bank == kBankZero && read.page == page) return {};
    std::string back = "page " + pageText(read.page);
    if (select_ == PageSelect::bankAndPage) back = "bank " + std::to_string(read.bank) + ", " + back;
    return "device " + byteText(device_) + " reads back " + back + " after selecting page " + pageText(page);
  }

  // Page 00h again for whoever reads next, when another page was selected. A failure here is
  // reported only when nothing failed before.
  void restore() {
    if (!leftPageZero_) return;
    leftPageZero_ = false;
    writeSelect(kPageZero);
  }

  void restoreQuietly() noexcept {
    try {
      restore();
    } catch (const std::exception&) {
      // The first failure is the one reported.
    }
  }

 private:
  void writeSelect(std::uint8_t page) const {
    if (select_ == PageSelect::bankAndPage) {
      const std::array<std::uint8_t, 2> selectBytes{kBankZero, page};
      bus_.write(device_, kBankSelectOffset, selectBytes);
    } else {
      const std::array<std::uint8_t, 1> selectBytes{page};
      bus_.write(device_, kPageSelectOffset, selectBytes);
    }
  }

  const ModuleBus& bus_;
  std::uint8_t device_;
  PageSelect select_;
  bool leftPageZero_ = false;
};

std::string noSupplyText(double volts) {
  std::array<char, 64> text{};
  (void)std::snprintf(text.data(), text.size(), "module supply off: VCC %.2f V", volts);
  return text.data();
}

ReadOutcome failed(std::string message) {
  ReadOutcome outcome;
  outcome.message = std::move(message);
  return outcome;
}

std::string missingText(std::span<const std::uint8_t> pages, const std::string& why) {
  std::string list;
  for (const std::uint8_t page : pages) list += (list.empty() ? "" : ", ") + pageText(page);
  return (pages.size() == 1 ? "page " : "pages ") + list + " missing: " + why;
}

// The upper pages of the plan after 00h, appended to the image until one does not take; that one
// and those after it are missing (the layout has no place for a page after a gap).
void readUpperPages(PagedMemory& memory, const ReadPlan& plan, const Page& pageZero, ReadOutcome& outcome) {
  for (std::size_t index = 0; index < plan.pages.size(); ++index) {
    const std::uint8_t page = plan.pages[index];
    const SelectedPage read = memory.select(page);
    std::string why = memory.mismatch(page, read);
    // A memory without pages may take the select byte as a plain byte and show page 00h again.
    if (why.empty() && read.bytes == pageZero) why = "page " + pageText(page) + " reads the same bytes as page 00h";
    if (!why.empty()) {
      outcome.status = ReadStatus::partial;
      outcome.missingPages.assign(plan.pages.begin() + static_cast<std::ptrdiff_t>(index), plan.pages.end());
      outcome.message = missingText(outcome.missingPages, why);
      return;
    }
    outcome.image.insert(outcome.image.end(), read.bytes.begin(), read.bytes.end());
  }
}

ReadOutcome readWith(const ModuleBus& bus, const ModuleDevices& devices) {
  ReadOutcome outcome;
  const double volts = bus.supplyVolts(devices.supplyBank);
  outcome.powered = volts >= kPoweredFromVolts;

  // The lower memory is the same whatever page is selected: it says whether there are pages.
  std::vector<std::uint8_t>& image = outcome.image;
  image.resize(kHalf);
  bus.read(devices.memory, 0, image);
  if (std::ranges::all_of(image, [](std::uint8_t byte) { return byte == kAbsentByte; })) {
    return failed("no module answers at device " + byteText(devices.memory) +
                  (outcome.powered ? std::string{} : " (" + noSupplyText(volts) + ")"));
  }
  outcome.status = ReadStatus::whole;
  const std::optional<ReadPlan> plan = planOf(image);
  if (!plan || plan->select == PageSelect::none) {
    image.resize(kMemorySize);
    bus.read(devices.memory, kUpperOffset, std::span(image).subspan(kHalf));
    if (!plan) {
      // The decoder reports the identifier; the reader cannot say which page bytes 128-255 are.
      outcome.status = ReadStatus::partial;
      outcome.message =
          "identifier " + byteText(image[0]) + " is none the decoder knows: bytes 128-255 read without a page select";
    } else if (plan->diagnostics) {
      image.resize(2 * kMemorySize);
      bus.read(devices.diagnostics, 0, std::span(image).subspan(kMemorySize, kHalf));
      bus.read(devices.diagnostics, kUpperOffset, std::span(image).subspan(kMemorySize + kHalf, kHalf));
    }
    return outcome;
  }

  PagedMemory memory(bus, devices.memory, plan->select);
  try {
    const SelectedPage pageZero = memory.select(kPageZero);
    if (const std::string why = memory.mismatch(kPageZero, pageZero); !why.empty()) {
      return failed("page 00h cannot be selected: " + why);
    }
    // The image shows the selection its upper page was read with, not the one found.
    if (plan->select == PageSelect::bankAndPage) image[kBankSelectOffset] = pageZero.bank;
    image[kPageSelectOffset] = pageZero.page;
    image.insert(image.end(), pageZero.bytes.begin(), pageZero.bytes.end());
    readUpperPages(memory, *plan, pageZero.bytes, outcome);
    memory.restore();
  } catch (const BusFailure&) {
    memory.restoreQuietly();
    throw;
  }
  return outcome;
}

// Where page 11h lies in a paged CMIS image, when the image holds it.
std::optional<std::size_t> laneMonitorsAt(const ReadPlan& plan, std::size_t imageSize) {
  const auto found = std::ranges::find(plan.pages, kLaneMonitorPage);
  if (found == plan.pages.end()) return std::nullopt;
  const std::size_t start = kMemorySize + kHalf * static_cast<std::size_t>(found - plan.pages.begin());
  if (imageSize < start + kHalf) return std::nullopt;
  return start;
}

// The lower memory into `image`, its select bytes kept as the image has them.
void readLowerMemory(const ModuleBus& bus, std::uint8_t device, const ReadPlan& plan, std::span<std::uint8_t> image) {
  Page lower{};
  bus.read(device, 0, lower);
  const std::size_t kept = plan.select == PageSelect::none ? kHalf : kBankSelectOffset;
  std::copy(lower.begin(), lower.begin() + static_cast<std::ptrdiff_t>(kept), image.begin());
}

void refreshWith(const ModuleBus& bus, const ModuleDevices& devices, const ReadPlan& plan,
                 std::span<std::uint8_t> image) {
  switch (plan.standard) {
    case Standard::sff8472:
      if (plan.diagnostics && image.size() >= 2 * kMemorySize) {
        bus.read(devices.diagnostics, kLiveDiagnosticsOffset,
                 image.subspan(kMemorySize + kLiveDiagnosticsOffset, kLiveDiagnosticsSize));
      }
      return;
    case Standard::sff8636: readLowerMemory(bus, devices.memory, plan, image); return;
    case Standard::cmis: {
      const auto lanesAt = laneMonitorsAt(plan, image.size());
      readLowerMemory(bus, devices.memory, plan, image);
      if (!lanesAt) return;
      PagedMemory memory(bus, devices.memory, plan.select);
      try {
        const SelectedPage lanes = memory.select(kLaneMonitorPage);
        if (const std::string why = memory.mismatch(kLaneMonitorPage, lanes); !why.empty()) {
          throw BusFailure("page 11h cannot be selected: " + why);
        }
        std::ranges::copy(lanes.bytes, image.begin() + static_cast<std::ptrdiff_t>(*lanesAt));
        memory.restore();
      } catch (const BusFailure&) {
        memory.restoreQuietly();
        throw;
      }
      return;
    }
  }
}

}  // namespace

ReadOutcome readImage(std::uint16_t slot, const ModuleDevices& devices) {
  try {
    return readWith(ModuleBus(slot), devices);
  } catch (const BusFailure& failure) {
    return failed(failure.what());
  }
}

ReadOutcome readDiagnostics(std::uint16_t slot, const ModuleDevices& devices, std::span<std::uint8_t> image) {
  if (image.size() < kMemorySize)
    return failed("no module image to refresh: " + std::to_string(image.size()) + " bytes");
  const std::optional<ReadPlan> plan = planOf(image);
  if (!plan)
    return failed("no module image to refresh: identifier " + byteText(image[0]) + " is none the decoder knows");
  const ModuleBus bus(slot);
  try {
    ReadOutcome outcome;
    outcome.powered = bus.supplyVolts(devices.supplyBank) >= kPoweredFromVolts;
    std::vector<std::uint8_t> fresh(image.begin(), image.end());
    refreshWith(bus, devices, *plan, fresh);
    std::ranges::copy(fresh, image.begin());
    outcome.status = ReadStatus::whole;
    return outcome;
  } catch (const BusFailure& failure) {
    return failed(failure.what());
  }
}

}  // namespace bravik::module
