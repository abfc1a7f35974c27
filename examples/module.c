/*
 * Reads the pluggable module in a board through its I2C bus and prints what the module decoder
 * makes of it, in C: the library reads, BravikModule says which pages to read and decodes them.
 * It reads what `bravik module` reads and prints the JSON of `bravik module --json`.
 *
 *   bravik_module_c PORT [ADDRESS]     (ADDRESS defaults to 127.0.0.1)
 *
 * Exit status: 0 when the module was read and decoded, 1 when the board could not be reached, a
 * read failed or the decoder does not know the module, 2 for a wrong command line.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Bravik.h"
#include "BravikModule.h"

enum {
  kSlot = 0,
  kMemoryDevice = 0xA0,      /* the module's memory */
  kDiagnosticsDevice = 0xA2, /* an SFP's diagnostics memory */
  kHalf = 128,               /* one I2C_Read carries at most 255 bytes: memories go in halves */
  kMemorySize = 256,
  kBankSelect = 126, /* CMIS: the bank of the upper page */
  kPageSelect = 127,
  kPlanCapacity = 8, /* BravikModule_PlanRead never plans more pages */
  kImageCapacity = kMemorySize + kPlanCapacity * kHalf,
  kStartAtOffset = 1, /* opening byte: the transfer starts at the prefix byte's offset */
  kStopAfter = 1,     /* closing byte: the transfer ends with this frame */
  kExitFailure = 1,
  kExitUsage = 2
};

static const char kDefaultAddress[] = "127.0.0.1";

/* Parses a TCP port, 1 to 65535; returns 0 for anything else. */
static uint16_t parse_port(const char* text) {
  char* end = NULL;
  const unsigned long port = strtoul(text, &end, 10);
  if (end == text || *end != '\0' || port == 0 || port > 65535UL) {
    return 0;
  }
  return (uint16_t)port;
}

/* Reads `count` bytes (at most 255) of `device` from `offset`; returns 1 when read. */
static int read_bytes(uint8_t device, uint8_t offset, uint8_t count, uint8_t* into) {
  if (!I2C_Read(kSlot, offset, device, count, into, kStartAtOffset, kStopAfter)) {
    fprintf(stderr, "I2C_Read of device 0x%02X at offset %u failed\n", (unsigned)device, (unsigned)offset);
    return 0;
  }
  return 1;
}

/* Reads the 256 bytes of a memory in two halves. */
static int read_memory(uint8_t device, uint8_t* into) {
  return read_bytes(device, 0, kHalf, into) && read_bytes(device, kHalf, kHalf, into + kHalf);
}

/* Selects an upper page (CMIS: in bank 0 first) and checks that the module took it. */
static int select_page(int cmis, uint8_t page) {
  static const uint8_t kBankZero = 0;
  uint8_t selected = 0;
  if (cmis && !I2C_Write(kSlot, kBankSelect, kMemoryDevice, &kBankZero, 1, kStartAtOffset, kStopAfter)) {
    return 0;
  }
  if (!I2C_Write(kSlot, kPageSelect, kMemoryDevice, &page, 1, kStartAtOffset, kStopAfter) ||
      !read_bytes(kMemoryDevice, kPageSelect, 1, &selected)) {
    return 0;
  }
  if (selected != page) {
    fprintf(stderr, "page select did not take: page 0x%02X reads back 0x%02X\n", (unsigned)page, (unsigned)selected);
    return 0;
  }
  return 1;
}

/* Reads the module's image as BravikModule.h lays it out; returns its length, 0 on failure. */
static uint32_t read_image(uint8_t* image) {
  uint8_t pages[kPlanCapacity];
  uint8_t diagnostics = 0;
  uint32_t length = kMemorySize;
  if (!read_memory(kMemoryDevice, image)) return 0;
  const int32_t count = BravikModule_PlanRead(image, kMemorySize, pages, sizeof pages, &diagnostics);
  if (count < 0) {
    fprintf(stderr, "the decoder does not know the module: identifier 0x%02X\n", (unsigned)image[0]);
    return 0;
  }
  if (count > 0) {
    /* Only CMIS plans pages 10h and 11h, and only CMIS selects a bank before the page. */
    const int cmis = memchr(pages, 0x10, (size_t)count) != NULL;
    int read = 1;
    for (int32_t index = 0; read && index < count; ++index) {
      read = select_page(cmis, pages[index]) && read_bytes(kMemoryDevice, kHalf, kHalf, image + length);
      length += kHalf;
    }
    if (!select_page(cmis, 0) || !read) return 0; /* page 00h again, as the module was found */
  }
  if (diagnostics) {
    if (!read_memory(kDiagnosticsDevice, image + length)) return 0;
    length += kMemorySize;
  }
  return length;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || parse_port(argv[1]) == 0) {
    fprintf(stderr, "usage: %s PORT [ADDRESS]\n", argv[0]);
    return kExitUsage;
  }
  const char* address = argc == 3 ? argv[2] : kDefaultAddress;
  if (!Connect(kSlot, address, parse_port(argv[1]))) {
    fprintf(stderr, "cannot connect to the board at %s:%s\n", address, argv[1]);
    Disconnect(kSlot);
    return kExitFailure;
  }
  static uint8_t image[kImageCapacity];
  const uint32_t length = read_image(image);
  Disconnect(kSlot);
  if (length == 0) return kExitFailure;

  /* The decoder says how long its text is when asked with no buffer. */
  const uint32_t size = BravikModule_Decode(image, length, NULL, 0) + 1;
  char* json = malloc(size);
  if (json == NULL) return kExitFailure;
  BravikModule_Decode(image, length, json, size);
  printf("%s\n", json);
  const int decoded = strncmp(json, "{\"error\"", 8) != 0;
  free(json);
  return decoded ? 0 : kExitFailure;
}
