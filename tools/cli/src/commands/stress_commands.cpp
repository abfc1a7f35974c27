// bravik supply set VOLTS|off [--bank N]
// bravik noise set --amplitude MV --frequency HZ [--bank N] | bravik noise set off [--bank N]
// The stress the board puts on the module: its supply and a sine on VCC. What was written is kept
// in the board's state file for status, as the board cannot read these settings back.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "board/stress_writer.h"
#include "command_line/command_line.h"
#include "command_line/validators.h"
#include "parsing/stress_text.h"

namespace bravik::cli {
namespace {

constexpr const char* kOff = "off";

struct SupplyOptions {
  std::uint32_t bank = 0;
  std::uint32_t millivolts = 0;
};

struct NoiseOptions {
  std::uint32_t bank = 0;
  std::string off;
  std::optional<std::uint32_t> amplitude;
  std::optional<std::uint32_t> frequency;
};

CLI::Validator supplyVolts() {
  return CLI::Validator(
      [](std::string& text) {
        const ParsedMillivolts parsed = parseSupplyVolts(text);
        if (!parsed.ok()) return parsed.problem;
        text = std::to_string(parsed.millivolts);
        return std::string();
      },
      "");
}

std::string noiseText(std::uint32_t amplitude, std::uint32_t frequency) {
  return amplitude == 0 ? std::string("off")
                        : std::to_string(amplitude) + " mV at " + std::to_string(frequency) + " Hz";
}

void addSupplyCommand(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<SupplyOptions>();
  CLI::App* group = app.add_subcommand("supply", "The module supply of a bank (register 53, in millivolts)");
  group->require_subcommand(1);
  CLI::App* set = group->add_subcommand("set", "Set the module supply: volts in whole millivolts, or off");
  set->add_option("VOLTS", options->millivolts, "Supply in volts (such as 3.3, at most 65.535), or off")
      ->required()
      ->transform(supplyVolts())
      ->type_name("VOLTS|off");
  common::addNumber(*set, "--bank", options->bank, common::limits::kBank, "Bank of the module")->capture_default_str();
  set->callback([options, &invocation] {
    const bool builtIn = invocation.board.endpoint.empty();
    invocation.action = [options, builtIn](ConnectedSlot& slot) {
      StressWriter writer(slot, static_cast<std::uint8_t>(options->bank), stressStateOf(slot.board(), builtIn));
      writer.setSupply(static_cast<std::uint16_t>(options->millivolts));
      std::cout << "Module supply of bank " << options->bank << " on board " << slot.board() << ": "
                << (options->millivolts == 0 ? std::string("off") : voltsText(options->millivolts) + " V") << '\n';
    };
  });
}

void addNoiseCommand(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<NoiseOptions>();
  CLI::App* group = app.add_subcommand(
      "noise", "The sine the board puts on VCC: amplitude (register 57, mV) and frequency (58 and 59, Hz)");
  group->require_subcommand(1);
  CLI::App* set = group->add_subcommand("set", "Set the noise on VCC: --amplitude MV --frequency HZ, or off for none");
  auto* off = set->add_option("off", options->off, "off: no noise (amplitude and frequency 0)")
                  ->check(CLI::IsMember({kOff}))
                  ->type_name("off");
  auto* amplitude = set->add_option("--amplitude", options->amplitude, "Peak amplitude in millivolts")
                        ->transform(common::numberInRange(1, kLargestNoiseMillivolts))
                        ->type_name("MV")
                        ->excludes(off);
  auto* frequency = set->add_option("--frequency", options->frequency, "Frequency in hertz")
                        ->transform(common::numberInRange(1, kLargestNoiseHz))
                        ->type_name("HZ")
                        ->excludes(off);
  amplitude->needs(frequency);
  frequency->needs(amplitude);
  common::addNumber(*set, "--bank", options->bank, common::limits::kBank, "Bank of the module")->capture_default_str();
  set->callback([options, &invocation] {
    if (options->off.empty() && !options->amplitude) {
      throw CLI::ValidationError("noise set", "give --amplitude MV --frequency HZ, or off");
    }
    const bool builtIn = invocation.board.endpoint.empty();
    invocation.action = [options, builtIn](ConnectedSlot& slot) {
      StressWriter writer(slot, static_cast<std::uint8_t>(options->bank), stressStateOf(slot.board(), builtIn));
      const std::uint32_t amplitudeMv = options->amplitude.value_or(0);
      const std::uint32_t frequencyHz = options->frequency.value_or(0);
      writer.setNoise(static_cast<std::uint16_t>(amplitudeMv), frequencyHz);
      std::cout << "VCC noise of bank " << options->bank << " on board " << slot.board() << ": "
                << noiseText(amplitudeMv, frequencyHz) << '\n';
    };
  });
}

}  // namespace

void addStressCommands(CLI::App& app, Invocation& invocation) {
  addSupplyCommand(app, invocation);
  addNoiseCommand(app, invocation);
}

}  // namespace bravik::cli
