// Register access, readings, settings, EEPROM and the revision.
#include <bit>
#include <cmath>

#include "Bravik.h"
#include "bravik_version.h"
#include "hostile_board/calls.h"
#include "bravik_testing/exported_calls.h"
#include "support/oracle.h"
#include "bravik_protocol/board_protocol.h"

namespace bravik::fuzz {
namespace {

using namespace std::chrono_literals;

namespace reg = protocol::reg;
constexpr std::uint16_t kPortRegister = reg::kPortSetting;
constexpr std::uint16_t kEepromAddressRegister = reg::kEepromAddress;
constexpr std::uint16_t kEepromDataRegister = reg::kEepromData;
constexpr std::uint16_t kModuleSupplyRegister = reg::kModuleSupply;
constexpr std::uint16_t kNoiseFrequencyHighRegister = reg::kVccNoiseFrequencyHigh;
constexpr std::uint16_t kNoiseFrequencyLowRegister = reg::kVccNoiseFrequencyLow;

// Every reading and every one-word setting, with its register.
using test::calls::kReadings;
using test::calls::kWordSettings;
using test::calls::Reading;
using test::calls::WordSetting;

template <typename Entry, std::size_t count>
const Entry& drawEntry(Session& session, const Entry (&table)[count]) {
  return table[session.input().ConsumeIntegralInRange<std::size_t>(0, count - 1)];
}

// A read's reply word, when the call succeeded and its replies can be told apart.
bool wordIsKnown(const CallOutcome& outcome) { return outcome.certain && outcome.flag == 1; }
std::uint16_t wordOfExchange(const CallOutcome& outcome, std::size_t exchange) {
  return replyWord(outcome.record.exchanges.at(exchange).sent);
}

void accessRegister(Session& session) {
  FuzzedDataProvider& input = session.input();
  const std::uint16_t index = session.pickIndex();
  // Any nonzero isWrite writes.
  const bool writes = input.ConsumeBool();
  const auto isWrite = writes ? input.ConsumeIntegralInRange<std::uint16_t>(1, UINT16_MAX) : std::uint16_t{0};
  const auto bank = input.ConsumeIntegral<std::uint16_t>();
  const auto reg = input.ConsumeIntegral<std::uint16_t>();
  const auto word = input.ConsumeIntegral<std::uint16_t>();
  if (drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return AccessBoardRegister(index, isWrite, bank, reg, nullptr); });
    return;
  }
  std::uint16_t data = word;
  const ExpectedRequest request = isWrite != 0 ? registerWrite(bank, reg, word) : registerRead(bank, reg);
  const CallOutcome outcome =
      session.run(index, {request}, 0ms, [&] { return AccessBoardRegister(index, isWrite, bank, reg, &data); });
  if (isWrite != 0) {
    require(data == word, "a register write leaves *data unchanged");
  } else if (wordIsKnown(outcome)) {
    require(data == wordOfExchange(outcome, 0), "a register read gives reply bytes 1 (low) and 2 (high)");
  }
}

void takeReading(Session& session) {
  const Reading& reading = drawEntry(session, kReadings);
  const std::uint16_t index = session.pickIndex();
  const auto bank = session.input().ConsumeIntegral<std::uint8_t>();
  if (drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return reading.function(index, bank, nullptr); });
    return;
  }
  double value = -1.0;
  const CallOutcome outcome =
      session.run(index, {registerRead(bank, reading.reg)}, 0ms, [&] { return reading.function(index, bank, &value); });
  if (wordIsKnown(outcome)) {
    require(value == static_cast<double>(wordOfExchange(outcome, 0)) * reading.scale,
            "a reading is its register word times its scale");
  }
}

void writeWordSetting(Session& session) {
  const WordSetting& setting = drawEntry(session, kWordSettings);
  const std::uint16_t index = session.pickIndex();
  const auto bank = session.input().ConsumeIntegral<std::uint8_t>();
  const auto word = session.input().ConsumeIntegral<std::uint16_t>();
  (void)session.run(index, {registerWrite(bank, setting.reg, word)}, 0ms,
                    [&] { return setting.function(index, bank, word); });
}

void readPort(Session& session) {
  const std::uint16_t index = session.pickIndex();
  const auto bank = session.input().ConsumeIntegral<std::uint8_t>();
  if (drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return GetPort(index, bank, nullptr); });
    return;
  }
  std::uint16_t port = 0;
  const CallOutcome outcome =
      session.run(index, {registerRead(bank, kPortRegister)}, 0ms, [&] { return GetPort(index, bank, &port); });
  if (wordIsKnown(outcome)) require(port == wordOfExchange(outcome, 0), "GetPort gives all 16 bits of the word");
}

// Truncated toward zero, low 16 bits; a NaN or a value beyond the signed 32-bit range gives 0.
std::uint16_t moduleSupplyWord(float value) {
  const double truncated = std::trunc(static_cast<double>(value));
  if (std::isnan(truncated) || truncated < -2147483648.0 || truncated > 2147483647.0) return 0;
  return static_cast<std::uint16_t>(static_cast<std::int64_t>(truncated) & 0xFFFF);
}

void writeModuleVcc(Session& session) {
  const std::uint16_t index = session.pickIndex();
  const auto bank = session.input().ConsumeIntegral<std::uint8_t>();
  const auto value = std::bit_cast<float>(session.input().ConsumeIntegral<std::uint32_t>());
  (void)session.run(index, {registerWrite(bank, kModuleSupplyRegister, moduleSupplyWord(value))}, 0ms,
                    [&] { return Set_Module_VCC(index, bank, value); });
}

void writeNoiseFrequency(Session& session) {
  const std::uint16_t index = session.pickIndex();
  const auto bank = session.input().ConsumeIntegral<std::uint8_t>();
  const auto frequency = session.input().ConsumeIntegral<std::uint32_t>();
  (void)session.run(index,
                    {registerWrite(bank, kNoiseFrequencyHighRegister, static_cast<std::uint16_t>(frequency >> 16)),
                     registerWrite(bank, kNoiseFrequencyLowRegister, static_cast<std::uint16_t>(frequency & 0xFFFF))},
                    0ms, [&] { return Set_VCC_noise_frequency(index, bank, frequency); });
}

void readEeprom(Session& session) {
  const std::uint16_t index = session.pickIndex();
  const auto bank = session.input().ConsumeIntegral<std::uint8_t>();
  const auto address = session.input().ConsumeIntegral<std::uint16_t>();
  if (drawNullPointer(session)) {
    checkRejectsNullPointer(session, index, [&] { return EEPROM_Read(index, bank, address, nullptr); });
    return;
  }
  std::uint8_t byte = 0;
  const CallOutcome outcome = session.run(
      index, {registerWrite(bank, kEepromAddressRegister, address), registerRead(bank, kEepromDataRegister)}, 0ms,
      [&] { return EEPROM_Read(index, bank, address, &byte); });
  if (wordIsKnown(outcome)) {
    require(byte == (wordOfExchange(outcome, 1) & 0xFF), "EEPROM_Read gives the low byte of the data register");
  }
}

void writeEeprom(Session& session) {
  const std::uint16_t index = session.pickIndex();
  const auto bank = session.input().ConsumeIntegral<std::uint8_t>();
  const auto address = session.input().ConsumeIntegral<std::uint16_t>();
  const auto byte = session.input().ConsumeIntegral<std::uint8_t>();
  const std::vector<ExpectedRequest> requests{registerWrite(bank, kEepromAddressRegister, address),
                                              registerWrite(bank, kEepromDataRegister, byte)};
  (void)session.run(index, requests, 0ms, [&] { return EEPROM_Write(index, bank, address, byte); });
}

void readRevision(Session& session) {
  std::uint32_t revision = 0;
  (void)session.run(
      session.slot(), {}, 0ms,
      [&] {
        revision = GetAPIRev();
        return std::uint8_t{0};
      },
      Session::Success::decidedByCaller);
  require(revision == kInterfaceRevision, "GetAPIRev gives the interface revision and sends nothing");
}

constexpr Call kRegisterCalls[] = {accessRegister, accessRegister,      takeReading, writeWordSetting, readPort,
                                   writeModuleVcc, writeNoiseFrequency, readEeprom,  writeEeprom,      readRevision};

}  // namespace

std::span<const Call> registerCalls() { return kRegisterCalls; }

}  // namespace bravik::fuzz
