// The decoder's JSON for an image, through the exported call, and a comparison of decoded fields
// with expected ones that takes numbers as equal within a rounding error.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bravik_testing/module_images.h"

namespace bravik::test {

nlohmann::json decodedJson(const ModuleImage& image);

// Every member of `expected` (recursively; arrays element by element) equals the one at the same
// place in `actual`; numbers within 1e-9 relative.
::testing::AssertionResult matchesJson(const nlohmann::json& expected, const nlohmann::json& actual,
                                       const std::string& where = "");

}  // namespace bravik::test
