// bravik i2c read --device D --offset P --count N | i2c write --device D --offset P BYTES...
// with --opening and --closing; the four caller bytes go to the board as they are.
#include <algorithm>
#include <iostream>
#include <memory>
#include <span>
#include <vector>

#include "Bravik.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "format/hex_text.h"

namespace bravik::cli {
namespace {

constexpr std::uint32_t kDefaultOpening = 1;
constexpr std::uint32_t kDefaultClosing = 1;
constexpr unsigned kByteDigits = 2;
// I2C_Write sends its data in frames of at most this many bytes.
constexpr std::size_t kI2cSegmentSize = 64;
// What a read gives where no device drives the bus.
constexpr std::uint8_t kIdleBusByte = 0xFF;

struct I2cOptions {
  std::uint32_t header = 0;
  std::uint32_t prefix = 0;
  std::uint32_t opening = kDefaultOpening;
  std::uint32_t closing = kDefaultClosing;
  std::uint32_t count = 0;
  std::vector<std::uint32_t> bytes;
};

// Every value was checked to be a byte on parsing.
std::uint8_t asByte(std::uint32_t value) { return static_cast<std::uint8_t>(value); }

void readDevice(ConnectedSlot& slot, const I2cOptions& options) {
  // Never an empty buffer: the library refuses a null pointer, also for a count of 0.
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(options.count, 1));
  slot.require(I2C_Read(slot.number(), asByte(options.prefix), asByte(options.header), asByte(options.count),
                        buffer.data(), asByte(options.opening), asByte(options.closing)),
               "I2C_Read");
  const std::span<const std::uint8_t> bytes = std::span(buffer).first(options.count);
  if (bytes.empty()) {
    // Nothing to dump: say that the frame went and was answered.
    std::cout << "I2C device " << hexText(options.header, kByteDigits) << ", offset "
              << hexText(options.prefix, kByteDigits) << ": 0 bytes read\n";
    return;
  }
  // Offsets as the device numbers its bytes from the prefix (the start address on most).
  std::cout << hexDump(options.prefix, bytes);
  // The lines of the bus rest high: a device that does not answer reads as 0xFF throughout.
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == kIdleBusByte; })) {
    std::cout.flush();
    std::cerr << "bravik: warning: every byte read is 0xFF, as when no device answers at "
              << hexText(options.header, kByteDigits) << '\n';
  }
}

void writeDevice(ConnectedSlot& slot, const I2cOptions& options) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint32_t value : options.bytes) bytes.push_back(asByte(value));
  const std::uint8_t result =
      I2C_Write(slot.number(), asByte(options.prefix), asByte(options.header), bytes.data(),
                asByte(static_cast<std::uint32_t>(bytes.size())), asByte(options.opening), asByte(options.closing));
  const std::size_t segments = (bytes.size() + kI2cSegmentSize - 1) / kI2cSegmentSize;
  if (result != 1 && segments > 1) {
    // The library sends every segment whatever the earlier ones gave and tells only that one
    // failed: the device may hold any of them.
    throw BoardError(slot.failureText("I2C_Write") + ": a segment of the " + std::to_string(segments) +
                     " (64 bytes each) got no valid reply; all " + std::to_string(bytes.size()) +
                     " bytes were sent, and the device may hold some of them");
  }
  slot.require(result, "I2C_Write");
  std::cout << "I2C device " << hexText(options.header, kByteDigits) << ", offset "
            << hexText(options.prefix, kByteDigits) << " <- " << bytes.size()
            << (bytes.size() == 1 ? " byte" : " bytes") << '\n';
}

void addCallerBytes(CLI::App& command, I2cOptions& options) {
  common::addNumber(command, "--device,--header", options.header, common::limits::kByte,
                    "Header byte: the device's address byte")
      ->required();
  common::addNumber(command, "--offset,--prefix", options.prefix, common::limits::kByte,
                    "Prefix byte: the offset in the device")
      ->capture_default_str();
  common::addNumber(command, "--opening", options.opening, common::limits::kByte,
                    "Opening byte (nonzero: start a transfer)")
      ->capture_default_str();
  common::addNumber(command, "--closing", options.closing, common::limits::kByte,
                    "Closing byte (nonzero: stop after it)")
      ->capture_default_str();
}

}  // namespace

void addI2cCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* group = app.add_subcommand("i2c", "Read or write a device on the board's I2C bus");

  auto readOptions = std::make_shared<I2cOptions>();
  CLI::App* read = group->add_subcommand("read", "Read bytes in one frame and show them as a hex dump");
  addCallerBytes(*read, *readOptions);
  common::addNumber(*read, "--count", readOptions->count, common::limits::kI2cCount, "Bytes to read, 0 to 255")
      ->required();
  read->callback([readOptions, &invocation] {
    invocation.action = [readOptions](ConnectedSlot& slot) { readDevice(slot, *readOptions); };
  });

  auto writeOptions = std::make_shared<I2cOptions>();
  CLI::App* write = group->add_subcommand("write", "Write bytes, in frames of up to 64");
  addCallerBytes(*write, *writeOptions);
  write->add_option("BYTES", writeOptions->bytes, "1 to 255 bytes, each 0 to 255")
      ->required()
      ->transform(common::numberUpTo(common::limits::kByte))
      ->type_name("BYTE");
  write->callback([writeOptions, &invocation] {
    if (writeOptions->bytes.size() > common::limits::kI2cCount) {
      throw CLI::ValidationError("BYTES", "at most 255 bytes, not " + std::to_string(writeOptions->bytes.size()));
    }
    invocation.action = [writeOptions](ConnectedSlot& slot) { writeDevice(slot, *writeOptions); };
  });
}

}  // namespace bravik::cli
