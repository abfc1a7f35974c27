#include <cmath>
#include <cstdlib>
#include <fstream>

#include <yaml-cpp/yaml.h>

#include "sweep/plan_file.h"
#include "sweep/sweep_plan.h"

namespace bravik::cli {
namespace {

using Json = nlohmann::json;

// A plain scalar as YAML 1.2's core schema reads it: null, a boolean, a number, else text. A
// quoted scalar is always text.
Json scalarOf(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  if (node.Tag() == "!") return text;
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return nullptr;
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  char* end = nullptr;
  const long long whole = std::strtoll(text.c_str(), &end, 10);
  if (end != nullptr && *end == '\0') return whole;
  const double number = std::strtod(text.c_str(), &end);
  if (end != nullptr && *end == '\0' && std::isfinite(number)) return number;
  return text;
}

Json documentOf(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Sequence: {
      Json list = Json::array();
      for (const YAML::Node& item : node) list.push_back(documentOf(item));
      return list;
    }
    case YAML::NodeType::Map: {
      Json object = Json::object();
      for (const auto& entry : node) {
        const std::string key = entry.first.Scalar();
        if (object.contains(key)) {
          throw PlanError("line " + std::to_string(entry.first.Mark().line + 1) + ": '" + key + "' given twice");
        }
        object[key] = documentOf(entry.second);
      }
      return object;
    }
    case YAML::NodeType::Scalar: return scalarOf(node);
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
    default: return nullptr;
  }
}

}  // namespace

nlohmann::json readDocumentFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw PlanError(file.string() + ": cannot be read");
  try {
    return documentOf(YAML::Load(in));
  } catch (const YAML::Exception& error) {
    throw PlanError(file.string() + ": " + error.what());
  } catch (const PlanError& error) {
    throw PlanError(file.string() + ": " + error.what());
  }
}

bool readsYaml() { return true; }

}  // namespace bravik::cli
