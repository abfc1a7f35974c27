// Heap allocations per call of every exported function, on the calling thread, against the
// bench board. The first call is made uncounted, so that one-off set-up does not blur the figure.
#include <Bravik.h>
#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "allocation/allocation_counter.h"
#include "figures/figures.h"
#include "support/bench_board.h"
#include "support/connected_slots.h"

namespace bravik::bench {
namespace {

constexpr std::uint16_t kSlot = 0;       // connected for every case
constexpr std::uint16_t kSpareSlot = 1;  // connected and disconnected by the connection cases
constexpr std::uint8_t kBank = 0;
constexpr std::uint8_t kLongestI2cTransfer = 255;
constexpr const char* kAddressText = "192.168.10.20";
constexpr std::uint32_t kApiRevision = 0x1000;

// Where the calls put their outputs.
struct Outputs {
  std::uint16_t word = 0;
  double value = 0;
  std::uint8_t byte = 0;
  std::array<char, 16> text{};
  std::array<std::uint8_t, kLongestI2cTransfer> i2cData{};
};

struct Case {
  std::string_view function;
  std::function<bool(std::uint16_t port, Outputs&)> call;  // counted; true on success
  std::function<void(std::uint16_t port)> before = [](std::uint16_t) {};  // uncounted
  std::function<void()> after = [] {};                                     // uncounted
  bool slow = false;  // takes tens of milliseconds a call
};

constexpr bool succeeded(std::uint8_t flag) noexcept { return flag == 1; }

void connectSpare(std::uint16_t port) { Connect(kSpareSlot, kLoopbackText, port); }
void disconnectSpare() { Disconnect(kSpareSlot); }

using Reading = std::uint8_t (*)(std::uint16_t, std::uint8_t, double*);
Case readingCase(std::string_view function, Reading reading) {
  return {function, [reading](std::uint16_t, Outputs& out) { return succeeded(reading(kSlot, kBank, &out.value)); }};
}

using WordSetting = std::uint8_t (*)(std::uint16_t, std::uint8_t, std::uint16_t);
Case wordSettingCase(std::string_view function, WordSetting setting) {
  return {function, [setting](std::uint16_t, Outputs&) { return succeeded(setting(kSlot, kBank, 0x1234)); }};
}

using AddressSetter = std::uint8_t (*)(std::uint16_t, const char*);
Case addressSetterCase(std::string_view function, AddressSetter setter) {
  return {function, [setter](std::uint16_t, Outputs&) { return succeeded(setter(kSlot, kAddressText)); }};
}

using AddressReader = std::uint8_t (*)(std::uint16_t, char*);
Case addressReaderCase(std::string_view function, AddressReader reader) {
  return {function, [reader](std::uint16_t, Outputs& out) { return succeeded(reader(kSlot, out.text.data())); }};
}

std::vector<Case> everyExportedFunction() {
  return {
      {"Connect", [](std::uint16_t port, Outputs&) { return succeeded(Connect(kSpareSlot, kLoopbackText, port)); },
       [](std::uint16_t) {}, disconnectSpare},
      {"Disconnect", [](std::uint16_t, Outputs&) { return succeeded(Disconnect(kSpareSlot)); }, connectSpare},
      {"AccessBoardRegister",
       [](std::uint16_t, Outputs& out) { return succeeded(AccessBoardRegister(kSlot, 0, kBank, 16, &out.word)); }},
      readingCase("Get_VCC", Get_VCC),
      readingCase("Get_VCC1", Get_VCC1),
      readingCase("Get_VCCTX", Get_VCCTX),
      readingCase("Get_VCCRX", Get_VCCRX),
      readingCase("GetCurrent_sens", GetCurrent_sens),
      readingCase("GetCurrent_sens_VCC1", GetCurrent_sens_VCC1),
      readingCase("GetCurrent_sens_VCCTX", GetCurrent_sens_VCCTX),
      readingCase("GetCurrent_sens_VCCRX", GetCurrent_sens_VCCRX),
      readingCase("Get_temperature", Get_temperature),
      {"GetAPIRev", [](std::uint16_t, Outputs&) { return GetAPIRev() == kApiRevision; }},
      wordSettingCase("SetPort", SetPort),
      {"GetPort", [](std::uint16_t, Outputs& out) { return succeeded(GetPort(kSlot, kBank, &out.word)); }},
      wordSettingCase("SetPower", SetPower),
      {"Set_Module_VCC", [](std::uint16_t, Outputs&) { return succeeded(Set_Module_VCC(kSlot, kBank, 5.0f)); }},
      wordSettingCase("Set_VCC_noise_amplitude", Set_VCC_noise_amplitude),
      {"Set_VCC_noise_frequency",
       [](std::uint16_t, Outputs&) { return succeeded(Set_VCC_noise_frequency(kSlot, kBank, 0x00012345)); }},
      {"EEPROM_Read", [](std::uint16_t, Outputs& out) { return succeeded(EEPROM_Read(kSlot, kBank, 7, &out.byte)); }},
      {"EEPROM_Write", [](std::uint16_t, Outputs&) { return succeeded(EEPROM_Write(kSlot, kBank, 7, 0x5A)); }},
      {"I2C_Read",
       [](std::uint16_t, Outputs& out) {
         return succeeded(I2C_Read(kSlot, 0x01, 0xA0, kLongestI2cTransfer, out.i2cData.data(), 0x02, 0x03));
       }},
      {"I2C_Write",
       [](std::uint16_t, Outputs& out) {
         return succeeded(I2C_Write(kSlot, 0x01, 0xA0, out.i2cData.data(), kLongestI2cTransfer, 0x02, 0x03));
       },
       [](std::uint16_t) {}, [] {}, true},
      addressSetterCase("ChangeIPConfiguration", ChangeIPConfiguration),
      addressSetterCase("SetEthIPMask", SetEthIPMask),
      addressSetterCase("SetEthIPGateway", SetEthIPGateway),
      addressReaderCase("readIPConfiguration", readIPConfiguration),
      addressReaderCase("readIPMask", readIPMask),
      addressReaderCase("readGateway", readGateway),
  };
}

void countAllocations(benchmark::State& state, const Case& tested) {
  const BenchBoard board;
  const ConnectedSlots slot(kSlot, 1, board.port());
  Outputs outputs;

  // Counts the allocations of one call, between the uncounted steps around it.
  auto countedCall = [&](bool& allSucceeded) {
    tested.before(board.port());
    const std::uint64_t start = heapAllocationsOnThisThread();
    allSucceeded = tested.call(board.port(), outputs) && allSucceeded;
    const std::uint64_t allocations = heapAllocationsOnThisThread() - start;
    tested.after();
    return allocations;
  };

  bool allSucceeded = true;
  const std::uint64_t firstCall = countedCall(allSucceeded);
  std::uint64_t allocations = 0;
  for (auto _ : state) allocations += countedCall(allSucceeded);
  if (!allSucceeded) {
    state.SkipWithError("a call failed");
    return;
  }
  state.counters["allocations_per_call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["first_call_allocations"] = static_cast<double>(firstCall);
}

}  // namespace

void registerHeapAllocationFigure(const RunSize& size) {
  for (const Case& tested : everyExportedFunction()) {
    const std::size_t calls = tested.slow ? size.pick(10, 1) : size.pick(200, 3);
    benchmark::RegisterBenchmark(("heap_allocations/" + std::string(tested.function)).c_str(), countAllocations, tested)
        ->Iterations(static_cast<benchmark::IterationCount>(calls))
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace bravik::bench
