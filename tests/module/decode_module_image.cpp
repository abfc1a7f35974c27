// Prints the decoder's JSON for an image file: the comparison with ethtool reads it.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "BravikModule.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: decode_module_image FILE\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 1;
  }
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto length = static_cast<std::uint32_t>(image.size());
  std::string json(BravikModule_Decode(image.data(), length, nullptr, 0) + 1, '\0');
  json.resize(BravikModule_Decode(image.data(), length, json.data(), static_cast<std::uint32_t>(json.size())));
  std::cout << json << "\n";
  return 0;
}
