// Module memory images built from field values, in the layouts `ethtool -m raw on` writes, for
// the decoder's tests, its benchmark and the comparison with ethtool. Each value is placed where
// its standard puts it, in the standard's raw units; the comments give the value each stands for,
// which the tests expect from the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "memory/memory_writer.h"

namespace bravik::test {

using ModuleImage = std::vector<std::uint8_t>;

// SFF-8472 (an SFP+): device 0xA0 and, with diagnostics, 0xA2.
struct SfpOptions {
  bool externalCalibration = false;
  bool copper = false;         // a passive copper cable: no wavelength, no diagnostics
  bool diagnostics = true;     // 0xA0 byte 92 bit 6, and 0xA2 in the image
  bool linearRxPower = false;  // external calibration with Rx_PWR(4)-(2) zero
};
ModuleImage sfpImage(const SfpOptions& options);

// SFF-8636 (a QSFP28): lower page, page 00h and, paged, 01h-03h (640 bytes); flat: 256 bytes.
ModuleImage qsfpImage(bool flat);

// CMIS 5.0 (a QSFP-DD with 8 lanes): lower page, 00h and, paged, 01h, 02h, 10h, 11h (768 bytes);
// flat: 256 bytes.
ModuleImage cmisImage(bool flat);

// The named images that the comparison with ethtool writes out, one file each.
struct NamedImage {
  std::string_view name;
  ModuleImage image;
};
std::vector<NamedImage> comparisonImages();

// Writes a value into an image the way the standards lay values out: the writer the simulator's
// modules use too. MemoryWriter(image, imageOffset, firstAddress): the region of `image` that
// starts at `imageOffset`, its first byte at address `firstAddress`.
using common::MemoryWriter;

}  // namespace bravik::test
