// bravik eeprom read ADDRESS | write ADDRESS BYTE | dump [--start A] [--length N], each --bank N
// A dump connects again after a failed read and tries that byte once more. On a terminal it shows
// its progress once it has run a second, each retry, and each read that waits more than a second.
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "Bravik.h"
#include "board/connected_slot.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "format/hex_text.h"
#include "format/progress_bar.h"
#include "terminal/terminal.h"
#include "terminal/wait_notice.h"

namespace bravik::cli {
namespace {

constexpr std::uint32_t kDefaultDumpLength = 256;

struct EepromOptions {
  std::uint32_t bank = 0;
  std::uint32_t address = 0;
  std::uint32_t byte = 0;
  std::uint32_t start = 0;
  std::uint32_t length = kDefaultDumpLength;
};

constexpr unsigned kAddressDigits = 4;
constexpr unsigned kByteDigits = 2;

// "bank 0, EEPROM 0x0010: 66 (0x42)"
std::string byteAt(const EepromOptions& options, std::uint32_t address, std::string_view separator, std::uint8_t byte) {
  return "bank " + std::to_string(options.bank) + ", EEPROM " + hexText(address, kAddressDigits) +
         std::string(separator) + decimalAndHex(byte, kByteDigits);
}

void readByte(ConnectedSlot& slot, const EepromOptions& options) {
  std::uint8_t byte = 0;
  slot.require(EEPROM_Read(slot.number(), static_cast<std::uint8_t>(options.bank),
                           static_cast<std::uint16_t>(options.address), &byte),
               "EEPROM_Read");
  std::cout << byteAt(options, options.address, ": ", byte) << '\n';
}

void writeByte(ConnectedSlot& slot, const EepromOptions& options) {
  const auto byte = static_cast<std::uint8_t>(options.byte);
  slot.require(EEPROM_Write(slot.number(), static_cast<std::uint8_t>(options.bank),
                            static_cast<std::uint16_t>(options.address), byte),
               "EEPROM_Write");
  std::cout << byteAt(options, options.address, " <- ", byte) << '\n';
}

void dump(ConnectedSlot& slot, const EepromOptions& options) {
  using Clock = WaitNotice::Clock;
  WaitNotice& notice = slot.waitNotice();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(options.length);
  // Shown once the dump has run as long as a wait that gets a notice.
  std::optional<ProgressBar> progress;
  const Clock::time_point dumpStarted = Clock::now();
  std::uint8_t result = 1;
  bool retried = false;
  std::size_t retries = 0;
  while (bytes.size() < options.length && result == 1) {
    const auto address = static_cast<std::uint16_t>(options.start + bytes.size());
    const std::string exchange = "EEPROM_Read at " + hexText(address, kAddressDigits);
    std::uint8_t byte = 0;
    const Clock::time_point readStarted = Clock::now();
    notice.begin(exchange);
    result = EEPROM_Read(slot.number(), static_cast<std::uint8_t>(options.bank), address, &byte);
    const bool redrawBar = notice.end();  // a notice took the bar's row
    if (result != 1 && !retried) {
      // A fresh connection for one more try: a late reply to the failed read must not be taken
      // for the next one. The try after it must succeed.
      retried = true;
      notice.retry(exchange + " failed", Clock::now() - readStarted, ++retries);
      try {
        slot.reconnect();
      } catch (const BoardError&) {
        break;
      }
      // Below the retry's line.
      if (progress) progress->redraw(bytes.size());
      result = 1;
      continue;
    }
    if (result == 1) {
      bytes.push_back(byte);
      retried = false;
    }
    if (!progress && notice.enabled() && Clock::now() - dumpStarted >= WaitNotice::kShowAfter) {
      progress.emplace(std::cerr, options.length, "reading EEPROM");
    }
    if (progress) redrawBar ? progress->redraw(bytes.size()) : progress->update(bytes.size());
  }
  progress.reset();
  // What was read before a failure is still shown.
  std::cout << hexDump(options.start, bytes);
  slot.require(result, "EEPROM_Read");
}

}  // namespace

void addEepromCommands(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<EepromOptions>();
  CLI::App* group = app.add_subcommand("eeprom", "Read, write or dump the EEPROM of a bank, byte by byte");
  common::addNumber(*group, "--bank", options->bank, common::limits::kBank, "Bank whose EEPROM to use")
      ->capture_default_str();

  CLI::App* read = group->add_subcommand("read", "Read one byte");
  common::addNumber(*read, "ADDRESS", options->address, common::limits::kEepromAddress, "EEPROM address, 0 to 65535")
      ->required();
  read->callback(
      [options, &invocation] { invocation.action = [options](ConnectedSlot& slot) { readByte(slot, *options); }; });

  CLI::App* write = group->add_subcommand("write", "Write one byte");
  common::addNumber(*write, "ADDRESS", options->address, common::limits::kEepromAddress, "EEPROM address, 0 to 65535")
      ->required();
  common::addNumber(*write, "BYTE", options->byte, common::limits::kByte, "Byte, 0 to 255")->required();
  write->callback(
      [options, &invocation] { invocation.action = [options](ConnectedSlot& slot) { writeByte(slot, *options); }; });

  CLI::App* dumpCommand = group->add_subcommand(
      "dump", "Show a range as a hex and ASCII table; a failed read is tried once more over a new connection");
  common::addNumber(*dumpCommand, "--start", options->start, common::limits::kEepromAddress, "First address")
      ->capture_default_str();
  common::addNumber(*dumpCommand, "--length", options->length, 1, common::limits::kEepromSize, "Number of bytes")
      ->capture_default_str();
  dumpCommand->callback([options, &invocation] {
    if (options->start + options->length > common::limits::kEepromSize) {
      throw CLI::ValidationError("--length", "the range ends beyond the last EEPROM address, 65535");
    }
    invocation.action = [options](ConnectedSlot& slot) { dump(slot, *options); };
  });
}

}  // namespace bravik::cli
