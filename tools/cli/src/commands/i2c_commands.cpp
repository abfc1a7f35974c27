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
  // Offsets as the device numbers its bytes from the prefix (the start address on most).
  std::cout << hexDump(options.prefix, std::span(buffer).first(options.count));
}

void writeDevice(ConnectedSlot& slot, const I2cOptions& options) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint32_t value : options.bytes) bytes.push_back(asByte(value));
  slot.require(
      I2C_Write(slot.number(), asByte(options.prefix), asByte(options.header), bytes.data(),
                asByte(static_cast<std::uint32_t>(bytes.size())), asByte(options.opening), asByte(options.closing)),
      "I2C_Write");
  std::cout << "I2C device " << hexText(options.header, kByteDigits) << ", offset "
            << hexText(options.prefix, kByteDigits) << " <- " << bytes.size()
            << (bytes.size() == 1 ? " byte" : " bytes") << '\n';
}

void addCallerBytes(CLI::App& command, I2cOptions& options) {
  addNumber(command, "--device,--header", options.header, limits::kByte, "Header byte: the device's address byte")
      ->required();
  addNumber(command, "--offset,--prefix", options.prefix, limits::kByte, "Prefix byte: the offset in the device")
      ->capture_default_str();
  addNumber(command, "--opening", options.opening, limits::kByte, "Opening byte (nonzero: start a transfer)")
      ->capture_default_str();
  addNumber(command, "--closing", options.closing, limits::kByte, "Closing byte (nonzero: stop after it)")
      ->capture_default_str();
}

}  // namespace

void addI2cCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* group = app.add_subcommand("i2c", "Read or write a device on the board's I2C bus");

  auto readOptions = std::make_shared<I2cOptions>();
  CLI::App* read = group->add_subcommand("read", "Read bytes in one frame and show them as a hex dump");
  addCallerBytes(*read, *readOptions);
  addNumber(*read, "--count", readOptions->count, limits::kI2cCount, "Bytes to read, 0 to 255")->required();
  read->callback([readOptions, &invocation] {
    invocation.action = [readOptions](ConnectedSlot& slot) { readDevice(slot, *readOptions); };
  });

  auto writeOptions = std::make_shared<I2cOptions>();
  CLI::App* write = group->add_subcommand("write", "Write bytes, in frames of up to 64");
  addCallerBytes(*write, *writeOptions);
  write->add_option("BYTES", writeOptions->bytes, "1 to 255 bytes, each 0 to 255")
      ->required()
      ->transform(numberUpTo(limits::kByte))
      ->type_name("BYTE");
  write->callback([writeOptions, &invocation] {
    if (writeOptions->bytes.size() > limits::kI2cCount) {
      throw CLI::ValidationError("BYTES", "at most 255 bytes, not " + std::to_string(writeOptions->bytes.size()));
    }
    invocation.action = [writeOptions](ConnectedSlot& slot) { writeDevice(slot, *writeOptions); };
  });
}

}  // namespace bravik::cli
