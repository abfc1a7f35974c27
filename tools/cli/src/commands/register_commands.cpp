// bravik reg read BANK REG | bravik reg write BANK REG VALUE
#include <iostream>
#include <memory>

#include "Bravik.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "format/hex_text.h"

namespace bravik::cli {
namespace {

constexpr std::uint16_t kRead = 0;
constexpr std::uint16_t kWrite = 1;

struct RegisterOptions {
  std::uint32_t bank = 0;
  std::uint32_t reg = 0;
  std::uint32_t value = 0;
};

constexpr unsigned kWordDigits = 4;

std::string registerName(const RegisterOptions& options) {
  return "bank " + std::to_string(options.bank) + ", register " + std::to_string(options.reg);
}

void readRegister(ConnectedSlot& slot, const RegisterOptions& options) {
  std::uint16_t word = 0;
  slot.require(AccessBoardRegister(slot.number(), kRead, static_cast<std::uint16_t>(options.bank),
                                   static_cast<std::uint16_t>(options.reg), &word),
               "AccessBoardRegister");
  std::cout << registerName(options) << ": " << decimalAndHex(word, kWordDigits) << '\n';
}

void writeRegister(ConnectedSlot& slot, const RegisterOptions& options) {
  auto word = static_cast<std::uint16_t>(options.value);
  slot.require(AccessBoardRegister(slot.number(), kWrite, static_cast<std::uint16_t>(options.bank),
                                   static_cast<std::uint16_t>(options.reg), &word),
               "AccessBoardRegister");
  std::cout << registerName(options) << " <- " << decimalAndHex(word, kWordDigits) << '\n';
}

void addAddressArguments(CLI::App& command, RegisterOptions& options) {
  common::addNumber(command, "BANK", options.bank, common::limits::kBank, "Bank, 0 to 15")->required();
  common::addNumber(command, "REG", options.reg, common::limits::kRegister, "Register, 0 to 2047")->required();
}

}  // namespace

void addRegisterCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* group = app.add_subcommand("reg", "Read or write one 16-bit board register");

  auto readOptions = std::make_shared<RegisterOptions>();
  CLI::App* read = group->add_subcommand("read", "Read a register word");
  addAddressArguments(*read, *readOptions);
  read->callback([readOptions, &invocation] {
    invocation.action = [readOptions](ConnectedSlot& slot) { readRegister(slot, *readOptions); };
  });

  auto writeOptions = std::make_shared<RegisterOptions>();
  CLI::App* write = group->add_subcommand("write", "Write a register word");
  addAddressArguments(*write, *writeOptions);
  common::addNumber(*write, "VALUE", writeOptions->value, common::limits::kWord, "Word, 0 to 65535")->required();
  write->callback([writeOptions, &invocation] {
    invocation.action = [writeOptions](ConnectedSlot& slot) { writeRegister(slot, *writeOptions); };
  });
}

}  // namespace bravik::cli
