/*
 * Reads the pluggable module in a board through its I2C bus and prints what the module decoder
 * makes of it, in C: BravikModule_ReadImage reads the module's pages on a connection of the board
 * library, BravikModule_Decode turns them into JSON, the JSON of `bravik module --json`.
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
  kSupplyBank = 0,           /* the bank whose supply powers the module */
  kMessageSize = 256,        /* room for every message of the reader */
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
  static uint8_t image[BravikModule_LargestImage];
  uint32_t length = 0;
  uint8_t powered = 0;
  char message[kMessageSize];
  const int32_t read = BravikModule_ReadImage(kSlot, kMemoryDevice, kDiagnosticsDevice, kSupplyBank, image,
                                              sizeof image, &length, NULL, NULL, &powered, message, sizeof message);
  Disconnect(kSlot);
  if (read == BravikModule_ReadFailed || read == BravikModule_ReadRefused) {
    fprintf(stderr, "reading the module failed: %s\n", message);
    return kExitFailure;
  }
  if (read == BravikModule_ReadPartial) fprintf(stderr, "warning: %s\n", message);
  if (!powered) fprintf(stderr, "warning: the module is not powered: its values are no measurements\n");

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
