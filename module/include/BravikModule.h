/*
 * BravikModule: decoder of a pluggable module's management memory.
 *
 * Bytes in, a description out: BravikModule_Decode turns an image of the
 * module's memory into JSON text and does no I/O. The image comes from a
 * file, or from the board: BravikModule_ReadImage reads it through the board
 * library's I2C_Read and I2C_Write on a connection the caller opened with
 * Connect (the library links Bravik), BravikModule_ReadDiagnostics reads its
 * live values again. BravikModule_PlanRead says which pages such a read
 * takes, for a caller that reads by itself.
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
 * once; none keeps state between calls. The two reading functions make their
 * exchanges one after another on the caller's thread, on `connIndex`: two
 * reads of one module at once (on one connection, or two connections to one
 * board) interleave their page selects. Every transfer confirms the page it
 * read, so such a read fails or comes out partial; it never mixes pages.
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

/* What BravikModule_ReadImage and BravikModule_ReadDiagnostics return. */
enum BravikModuleReadResult {
  BravikModule_ReadWhole = 0,   /* every page of the layout read and confirmed */
  BravikModule_ReadPartial = 1, /* an image, short of the pages named (or unconfirmed) */
  BravikModule_ReadFailed = -1, /* no image: the message says why */
  BravikModule_ReadRefused = -2 /* arguments refused: nothing sent */
};

enum BravikModuleSizes {
  BravikModule_PageSize = 128,
  BravikModule_LargestImage = 768,  /* the most bytes BravikModule_ReadImage writes */
  BravikModule_MostMissingPages = 8 /* room that `missingPages` needs */
};

/*
 * Which upper pages to read. `firstBytes` holds the first `length` bytes of
 * the module's memory at device 0xA0 (at least 256; only bytes 0, 2 and 92
 * of the lower memory count, which no page select changes).
 *
 * Writes into `pages` (room for `capacity` bytes; 8 is always enough) the
 * upper pages that follow page 00h, in image order, each read as bytes
 * 128-255 of device 0xA0 with it selected (BravikModule_ReadImage has the
 * steps, page 00h's select first among them), and returns their count:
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

/*
 * As BravikModule_Decode (the same results, the same buffer rules), for an
 * image that BravikModule_ReadImage gave, with what that read found: the
 * `missingCount` page numbers at `missingPages` (its missingPages; a null
 * pointer for none) and `powered` (its *powered: 0 or 1). The JSON then
 * lists those pages, and those the image's length cuts off, in
 * "missing_pages", has "powered" true or false (BravikModule_Decode: null),
 * and for an unpowered module no measurement: every diagnostics value, the
 * flags, the lanes' signal flags and SFF-8472 "status" null, the lanes kept.
 * This is what `bravik module --json` writes for the same read.
 */
BRAVIK_MODULE_API uint32_t BravikModule_DecodeRead(const uint8_t* image, uint32_t length, const uint8_t* missingPages,
                                                   uint32_t missingCount, uint8_t powered, char* json,
                                                   uint32_t capacity);

/*
 * Reads the module's whole image through the board on `connIndex` (which
 * the caller has connected with Connect) into `image`, in the layout above:
 * what BravikModule_Decode takes and `bravik module --raw` writes.
 *
 * `memoryDevice` is the address byte of the module's memory (0xA0),
 * `diagnosticsDevice` that of an SFP's diagnostics memory (0xA2); every
 * transfer is I2C_Read or I2C_Write with the device as headerByte, the
 * offset as prefixByte, openingByte and closingByte 1. `supplyBank` is the
 * bank whose VCC feeds the module (0 on the board and its simulator).
 *
 * The steps, each one exchange:
 *   1. Get_VCC of `supplyBank`: *powered = 1 when VCC is 0.5 V or more,
 *      else 0: the module answers without supply, so the values its memory
 *      shows are no measurements (callers show it as unpowered).
 *   2. Bytes 0-127 (the lower memory, the same on every page): all 0xFF
 *      fails ("no module answers at device 0xA0"). Its identifier, paging
 *      bit and diagnostics bit give the plan (BravikModule_PlanRead).
 *   3. SFF-8472 and flat memories: bytes 128-255 with no page select; an
 *      SFF-8472 with diagnostics then bytes 0-127 and 128-255 of 0xA2.
 *      Paged memories: page 00h selected first, whatever a previous host
 *      left selected (SFF-8636: byte 127 = 0; CMIS: bytes 126-127 = bank 0,
 *      page 0 in one two-byte write), then the select bytes and the upper
 *      page read in one transfer (bytes 127-255, CMIS 126-255), so the
 *      bytes are known to be that page's. The same for each upper page of
 *      the plan (SFF-8636 01h 02h 03h, CMIS 01h 02h 10h 11h), and page 00h
 *      selected again at the end. Bytes 126-127 of the image are the select
 *      bytes read with page 00h.
 *   SFF-8636 paged: 11 exchanges; CMIS paged: 13; SFF-8472: 5; flat: 3.
 * Each exchange waits at most the connection's reply wait.
 *
 * A page whose select does not take (the select bytes read back name
 * another bank or page, or its bytes are those of page 00h: a memory
 * without pages that says it has them) ends the image before it: it and
 * every later page of the plan are missing, written into `missingPages`
 * (room for BravikModule_MostMissingPages) in layout order with their count
 * in *missingCount, and the result is BravikModule_ReadPartial with the
 * pages and the reason in `message`. An identifier the decoder does not
 * know also gives BravikModule_ReadPartial: 256 bytes, 128-255 read with no
 * page select, missing nothing, the message saying so (Decode then reports
 * the identifier).
 *
 * Returns BravikModule_ReadWhole (0, message empty), ReadPartial (1),
 * ReadFailed (-1: an exchange failed, no module answers, or page 00h cannot
 * be selected; *length = 0, *missingCount = 0, `image` as it was) or
 * ReadRefused (-2: a null `image` or `length`, or `capacity` below
 * BravikModule_LargestImage; nothing sent, no output written but the
 * message). *length is the image's size: 256, 512, 256 + 128 per page.
 * `missingPages`, `missingCount`, `powered` and `message` may be null; the
 * message is NUL-terminated, one line, cut to `messageCapacity` (256 holds
 * every message). Page 00h is selected again also after a failure, as far
 * as the bus lets it be.
 */
BRAVIK_MODULE_API int32_t BravikModule_ReadImage(uint16_t connIndex, uint8_t memoryDevice, uint8_t diagnosticsDevice,
                                                 uint8_t supplyBank, uint8_t* image, uint32_t capacity,
                                                 uint32_t* length, uint8_t* missingPages, uint32_t* missingCount,
                                                 uint8_t* powered, char* message, uint32_t messageCapacity);

/*
 * Reads the live values of `liveImage` (`length` bytes that
 * BravikModule_ReadImage gave) again through the board, in place:
 *   SFF-8472: bytes 96-119 of the diagnostics memory (one read);
 *   SFF-8636: the lower memory (one read; the image keeps its byte 126-127);
 *   CMIS: the lower memory, and when the image holds page 11h, bank 0 and
 *   page 11h selected (one two-byte write), its select bytes and bytes
 *   128-255 read together and confirmed, page 00h selected again.
 * Every refresh starts with Get_VCC of `supplyBank` for *powered, as
 * BravikModule_ReadImage does: at most five exchanges in all.
 *
 * Returns BravikModule_ReadWhole (0: `liveImage` holds the new values),
 * ReadFailed (-1: an exchange failed, page 11h cannot be selected, or an
 * identifier the decoder does not know; `liveImage` as it was, the message
 * says why) or ReadRefused (-2: a null `liveImage` or fewer than 256 bytes;
 * nothing sent). `powered` and `message` may be null.
 */
BRAVIK_MODULE_API int32_t BravikModule_ReadDiagnostics(uint16_t connIndex, uint8_t memoryDevice,
                                                       uint8_t diagnosticsDevice, uint8_t supplyBank,
                                                       uint8_t* liveImage, uint32_t length, uint8_t* powered,
                                                       char* message, uint32_t messageCapacity);

/* The decoder's version text, "1.0.0": static, never null. */
BRAVIK_MODULE_API const char* BravikModule_Version(void);

#ifdef __cplusplus
}
#endif

#endif /* BRAVIK_MODULE_H */
