#include <fstream>

#include "sweep/plan_file.h"
#include "sweep/sweep_plan.h"

namespace bravik::cli {

nlohmann::json readDocumentFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw PlanError(file.string() + ": cannot be read");
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& error) {
    throw PlanError(file.string() + ": not JSON (this build reads plans in JSON only): " + error.what());
  }
}

bool readsYaml() { return false; }

}  // namespace bravik::cli
