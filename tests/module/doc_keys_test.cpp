// docs/modules.md against the decoder's key list: every key of json_keys.h is documented in the
// JSON table, and every key path that table names is made of keys of the list.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "bravik_module/json_keys.h"

namespace {

// The section "## The JSON" of docs/modules.md.
std::string jsonSection() {
  std::ifstream file(BRAVIK_MODULE_DOC);
  EXPECT_TRUE(file) << "cannot open " << BRAVIK_MODULE_DOC;
  std::string section;
  bool inSection = false;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## The JSON";
    if (inSection) section += line + "\n";
  }
  return section;
}

// The keys of the backquoted paths in the first column of the section's table.
std::set<std::string> documentedKeys(const std::string& section) {
  std::set<std::string> keys;
  std::stringstream lines(section);
  const std::regex quoted("`([^`]+)`");
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::string firstColumn = line.substr(1, line.find(" | ", 1));
    for (auto match = std::sregex_iterator(firstColumn.begin(), firstColumn.end(), quoted);
         match != std::sregex_iterator(); ++match) {
      // A path: its parts are keys, lanes[n] is the key lanes, Q stands for a quantity.
      std::stringstream path(std::regex_replace((*match)[1].str(), std::regex(R"(\[n\])"), ""));
      for (std::string part; std::getline(path, part, '.');) {
        if (part != "Q") keys.insert(part);
      }
    }
  }
  return keys;
}

TEST(ModuleDocs, EveryKeyTheTableNamesIsDefined) {
  const std::set<std::string> defined(bravik::module::key::kAll.begin(), bravik::module::key::kAll.end());
  for (const std::string& key : documentedKeys(jsonSection())) EXPECT_TRUE(defined.contains(key)) << key;
}

TEST(ModuleDocs, EveryDefinedKeyIsDocumented) {
  const std::string section = jsonSection();
  for (const std::string_view key : bravik::module::key::kAll) {
    EXPECT_TRUE(std::regex_search(section, std::regex("\\b" + std::string(key) + "\\b"))) << key;
  }
}

}  // namespace
