// bravik module [--json | --raw FILE] [--device D] [--diagnostics-device D]
// The pluggable module in the board: read whole through the module library's reader and decoded.
// A read short of pages shows what it has, then exits with the partial-result status.
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "board/module_memory.h"
#include "bravik_module/decode.h"
#include "command_line/command_line.h"
#include "format/module_report.h"
#include "terminal/terminal.h"

namespace bravik::cli {
namespace {

constexpr const char* kStandardOutput = "-";

struct ModuleOptions {
  bool json = false;
  std::string rawPath;  // "-": standard output
  ModuleDeviceOptions devices;
};

void writeImage(const std::vector<std::uint8_t>& image, const std::string& path) {
  const auto* bytes = reinterpret_cast<const char*>(image.data());
  const auto size = static_cast<std::streamsize>(image.size());
  if (path == kStandardOutput) {
    useBinaryStandardOutput();
    std::cout.write(bytes, size).flush();
    if (!std::cout) throw BoardError("cannot write the module image to standard output");
    return;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes, size);
  file.close();
  if (!file) throw BoardError("cannot write the module image to '" + path + "'");
  std::cout << "Module image of " << image.size() << " bytes written to " << path << '\n';
}

void runModule(ConnectedSlot& slot, const ModuleOptions& options) {
  const ModuleMemory memory(slot, options.devices);
  // The image is the module's as read, whether or not the decoder knows it; a partial one is
  // written too, and the exit status says it is partial.
  if (!options.rawPath.empty()) {
    writeImage(memory.image(), options.rawPath);
    if (memory.partial()) throw PartialResult(memory.problem());
    return;
  }
  const module::Decoded decoded = memory.decoded();
  if (options.json) std::cout << module::moduleJson(decoded) << '\n';
  const std::string error = moduleDecodeError(decoded);
  if (!error.empty()) throw BoardError(error + " (module on board " + slot.board() + "; --raw FILE keeps its image)");
  if (!options.json) {
    std::cout << "Module on board " << slot.board() << "\n\n" << moduleReport(std::get<module::Module>(decoded));
    if (!memory.powered()) {
      std::cout << "\nThe module supply is off (VCC below 0.5 V): the module answers, but shows no measurements.\n";
    }
  }
  if (memory.partial()) throw PartialResult(memory.problem());
}

}  // namespace

void addModuleCommand(CLI::App& app, Invocation& invocation) {
  auto options = std::make_shared<ModuleOptions>();
  CLI::App* command = app.add_subcommand(
      "module",
      "Read the pluggable module's memory through the board's I2C bus and decode it: identification, then\n"
      "diagnostics per lane with the thresholds beside each value and set flags marked. Exit status 3: the\n"
      "image is partial (pages missing, named on standard error); what was read is still shown or written");
  auto* json = command->add_flag("--json", options->json, "The decoder's JSON object, for scripts");
  command
      ->add_option("--raw", options->rawPath,
                   "Write the image (as `ethtool -m DEV raw on` writes it) to FILE; - for standard output")
      ->type_name("FILE")
      ->excludes(json);
  addModuleDeviceOptions(*command, options->devices, "");
  command->callback(
      [options, &invocation] { invocation.action = [options](ConnectedSlot& slot) { runModule(slot, *options); }; });
}

}  // namespace bravik::cli
