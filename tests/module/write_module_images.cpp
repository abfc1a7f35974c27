// Writes the comparison images, one file NAME.bin each, into the folder given as the argument.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "bravik_testing/module_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_module_images FOLDER\n";
    return 2;
  }
  for (const auto& [name, image] : bravik::test::comparisonImages()) {
    const std::string path = std::string(argv[1]) + "/" + std::string(name) + ".bin";
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!file) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
    std::cout << path << "\n";
  }
  return 0;
}
