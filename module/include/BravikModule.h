/*
 * BravikModule: decoder of a pluggable module's management memory.
 *
 * Bytes in, a description out: the decoder does no I/O. A caller reads the
 * module's memory (through the board's I2C calls, or from a file) and asks
 * BravikModule_PlanRead which upper pages to read after the first 256
 * bytes; BravikModule_Decode turns the whole image into JSON text.
 *
 * Standards: SFF-8472 (SFP, SFP+, SFP28), SFF-8636 (QSFP+, QSFP28) and
 * CMIS 4.0/5.x (QSFP-DD, OSFP).
 *
 * Image layouts (docs/modules.md; those `ethtool -m DEV raw on` writes),
 * told apart by the identifier (byte 0) and the length alone:
 *   SFF-8472: device 0xA0 (256 bytes), then device 0xA2 (256): 512 bytes;
 *             a 256-byte image is 0xA0 alone.
 *   SFF-8636: lower page (128), then upper pages 00h, 01h, 02h, 03h (128
 *             each): 640 bytes; 256 = lower page and page 00h.
 *   CMIS:     lower page, then upper pages 00h (256 bytes), 00h-02h (512),
 *             00h-03h (640; page 03h is no lane page), or 00h, 01h, 02h,
 *             10h, 11h (768).
 *
 * Threads: every function may be called from any number of threads at
 * once; none keeps state between calls.
 */
#ifndef BRAVIK_MODULE_H
#define BRAVIK_MODULE_H

#include <stdint.h> /* NOLINT(modernize-deprecated-headers): a C header */

#if defined(BRAVIK_MODULE_STATIC)
#define BRAVIK_MODULE_API
#elif defined(_WIN32)
#if defined(BRAVIK_MODULE_BUILDING_LIBRARY)
#define BRAVIK_MODULE_API __declspec(dllexport)
#else
#define BRAVIK_MODULE_API __declspec(dllimport)
#endif
#else
#define BRAVIK_MODULE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Which upper pages to read. `firstBytes` holds the first `length` bytes of
 * the module's memory at device 0xA0 (at least 256: the lower memory 0-127
 * and upper page 00h at 128-255, read without any page select).
 *
 * Writes into `pages` (room for `capacity` bytes; 8 is always enough) the
 * upper pages to read next, in image order, each read as bytes 128-255 of
 * device 0xA0 after selecting it (SFF-8636: byte 127 = page; CMIS: byte
 * 126 = bank 0, then byte 127 = page), and returns their count:
 *   SFF-8636 paged: 3 (01h 02h 03h); CMIS paged: 4 (01h 02h 10h 11h);
 *   flat memories (SFF-8636 byte 2 bit 2, CMIS byte 2 bit 7) and
 *   SFF-8472: 0.
 * Sets *readDiagnostics to 1 when the image goes on with the diagnostics
 * memory (device 0xA2, 256 bytes from offset 0, no page select): SFF-8472
 * with diagnostics implemented (0xA0 byte 92 bit 6); else to 0.
 *
 * Returns -1 and writes nothing (neither `pages` nor *readDiagnostics) for
 * fewer than 256 bytes, a null `firstBytes` or `readDiagnostics`, a null
 * `pages` with a nonzero `capacity`, fewer than the count of pages in
 * `capacity`, or an identifier (byte 0) it does not know.
 */
BRAVIK_MODULE_API int32_t BravikModule_PlanRead(const uint8_t* firstBytes, uint32_t length, uint8_t* pages,
                                                uint32_t capacity, uint8_t* readDiagnostics);

/*
 * Decodes an image (layouts above) into NUL-terminated JSON text (UTF-8,
 * in fact plain ASCII) in `json`, which has room for `capacity` bytes.
 *
 * Returns the length of the text without its NUL. When that is `capacity`
 * or more, nothing is written but json[0] = 0 (when capacity > 0 and json
 * is not null): call again with a buffer of at least the result + 1 bytes.
 * A null `json` with capacity 0 asks for the size alone.
 *
 * Never fails otherwise: an image it cannot decode gives
 *   {"error": "unsupported module type 0x42", "identifier": 66}
 * or {"error": "truncated image: N bytes", "identifier": null} (fewer than
 * 256 bytes) or {"error": "empty image", "identifier": null} (no bytes, or
 * a null `image`) or {"error": "an image of N bytes is no cmis layout (256,
 * 512, 640 or 768 bytes)", "identifier": 24} (a length that is none of the
 * standard's layouts), so that the raw image stays with the caller.
 *
 * The fields (docs/modules.md has every one, its units and where it comes
 * from): "type", "identifier", "connector", "vendor" {"name", "oui",
 * "part_number", "revision", "serial_number", "date_code"},
 * "wavelength_nm", "nominal_bit_rate_mbd", "checksums_ok", "checksums",
 * "lane_count", "diagnostics" {"temperature_c", "supply_v", "lanes" [
 * {"tx_bias_ma", "tx_power_mw", "rx_power_mw"}]}, "thresholds" {per
 * quantity {"high_alarm", "low_alarm", "high_warning", "low_warning"}},
 * "flags" {"temperature_c", "supply_v", "lanes" [...]}, then "connector_name",
 * "layout", "missing_pages", "lane_status" [...] and the members of the
 * module's standard ("status"; "power", "device_technology"; CMIS state,
 * flags, applications, firmware). A field the module does not have or does
 * not advertise, or that the image does not hold, is null. Numbers at their
 * field's resolution. Units: degrees C, V, mA, mW, dBm, nm, MBd, W.
 */
BRAVIK_MODULE_API uint32_t BravikModule_Decode(const uint8_t* image, uint32_t length, char* json, uint32_t capacity);

/* The decoder's version text, "1.0.0": static, never null. */
BRAVIK_MODULE_API const char* BravikModule_Version(void);

#ifdef __cplusplus
}
#endif

#endif /* BRAVIK_MODULE_H */
