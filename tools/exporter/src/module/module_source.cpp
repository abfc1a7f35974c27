#include "module/module_source.h"

#include "bravik_module/decode.h"
#include "bravik_module_reading/module_reading.h"

namespace bravik::exporter {

DecodedModule ModuleSource::poll() {
  const module::ModuleDevices devices;
  std::string error;
  if (image_.empty()) {
    module::ImageRead read = module::readModuleImage(slot_, devices);
    error = std::move(read.error);
    image_ = std::move(read.image);
  } else {
    error = module::refreshDiagnostics(slot_, devices, image_);
  }
  if (!error.empty()) {
    forget();
    return error;
  }
  DecodedModule decoded = readingsFromModule(module::decodeModule(image_));
  if (std::holds_alternative<std::string>(decoded)) forget();
  return decoded;
}

}  // namespace bravik::exporter
