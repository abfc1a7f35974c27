// Plan files and board lists as documents: YAML where yaml-cpp is built in (Linux), JSON (which
// is YAML too) everywhere. One source file per reader; CMake picks the one that can be built.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace bravik::cli {

// The file's document; throws PlanError ("FILE: ...") when it cannot be read or parsed.
[[nodiscard]] nlohmann::json readDocumentFile(const std::filesystem::path& file);

// Whether readDocumentFile takes YAML here, or JSON only.
[[nodiscard]] bool readsYaml();

}  // namespace bravik::cli
