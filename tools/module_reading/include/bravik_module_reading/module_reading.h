// Reading a pluggable module's management memory through the board's I2C bus, with the board
// library's I2C_Read and I2C_Write alone, into the image that the module decoder takes (the
// layout `ethtool -m DEV raw on` writes), and decoding such an image to JSON.
//
// The board's I2C convention: the device's address byte travels as headerByte, the memory offset
// as prefixByte, with openingByte 1 (set the offset) and closingByte 1 (stop after the transfer).
// Every call runs on the caller's thread and makes its exchanges one after another on `slot`,
// which the caller has connected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bravik::module {

// Address bytes of the module's two memories on the bus.
struct ModuleDevices {
  std::uint8_t memory = 0xA0;       // the module's memory (SFF-8472 A0h, SFF-8636 and CMIS pages)
  std::uint8_t diagnostics = 0xA2;  // an SFF-8472 module's diagnostics memory
};

struct ImageRead {
  std::vector<std::uint8_t> image;  // what was read; empty when nothing usable was
  std::string error;                // empty on success
};

// Reads the whole image: bytes 0-255 of the memory (two reads of 128), then, as the decoder plans
// it, each upper page (selected, the selection read back, bytes 128-255 read) and page 00h
// selected again; or an SFF-8472 module's diagnostics memory (bytes 0-255). An identifier that
// the decoder does not know gives the 256 bytes read, without error, for the decoder to report.
// Errors, one line each: a failed exchange ("I2C_Read of device 0xA0 at offset 0x80 failed"),
// a module that does not answer (the first 256 bytes all 0xFF: "no module answers at device
// 0xA0"), a page select that reads back different ("page select did not take: ..."). On an error
// `image` is empty, and a page select made before it has been undone as far as the bus allows.
[[nodiscard]] ImageRead readModuleImage(std::uint16_t slot, const ModuleDevices& devices);

// Reads again only the live diagnostics of an image that readModuleImage gave, writing them into
// `image` in place: SFF-8472 A2h bytes 96-119 (one read); SFF-8636 the lower page (one read);
// CMIS the lower page and, on a paged memory, upper page 11h (bank 0 and page 11h selected, bytes
// 0-127 read, which carry the selection back, bytes 128-255 read, page 00h selected again): at
// most two reads. An image without live diagnostics (SFF-8472 without them, or one the decoder
// does not know) is left as it is. Returns an error text as readModuleImage does, empty on
// success; on an error `image` may hold part of the new values.
[[nodiscard]] std::string refreshDiagnostics(std::uint16_t slot, const ModuleDevices& devices,
                                             std::vector<std::uint8_t>& image);

// The decoder's JSON for `image` (BravikModule_Decode with a buffer grown to fit). Never fails:
// an image the decoder cannot read gives its {"error": ...} object.
[[nodiscard]] std::string decodeToJson(const std::vector<std::uint8_t>& image);

}  // namespace bravik::module
