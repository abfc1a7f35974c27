// A build without the module reader: every board with `module: true` says so on each poll.
#include "module/module_source.h"

namespace bravik::exporter {

DecodedModule ModuleSource::poll() { return std::string("this build of bravik_exporter has no module reader"); }

}  // namespace bravik::exporter
