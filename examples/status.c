/*
 * Reads the status of a board in C: the library's interface revision, the readings of bank 0,
 * the port setting and the board's network settings.
 *
 *   bravik_status_c PORT [ADDRESS]     (ADDRESS defaults to 127.0.0.1)
 *
 * Exit status: 0 when everything was read, 1 when the board could not be reached or a read
 * failed, 2 for a wrong command line.
 */
#include <stdio.h>
#include <stdlib.h>

#include "Bravik.h"

enum {
  kSlot = 0,
  kBank = 0,
  kAddressTextSize = 16, /* "255.255.255.255" and its NUL */
  kExitFailure = 1,
  kExitUsage = 2
};

static const char kDefaultAddress[] = "127.0.0.1";

typedef uint8_t (*reading_function)(uint16_t connIndex, uint8_t bank, double* value);
typedef uint8_t (*text_function)(uint16_t connIndex, char* addressBuffer);

/* Parses a TCP port, 1 to 65535; returns 0 for anything else. */
static uint16_t parse_port(const char* text) {
  char* end = NULL;
  const unsigned long port = strtoul(text, &end, 10);
  if (end == text || *end != '\0' || port == 0 || port > 65535UL) {
    return 0;
  }
  return (uint16_t)port;
}

/* Prints one reading; returns 1 when it was read. */
static int print_reading(const char* name, reading_function read, const char* format) {
  double value = 0.0;
  if (!read(kSlot, kBank, &value)) {
    printf("  %-18s (failed)\n", name);
    return 0;
  }
  printf("  %-18s ", name);
  printf(format, value);
  printf("\n");
  return 1;
}

/* Prints one network setting; returns 1 when it was read. */
static int print_text(const char* name, text_function read) {
  char text[kAddressTextSize] = {0};
  if (!read(kSlot, text)) {
    printf("  %-18s (failed)\n", name);
    return 0;
  }
  printf("  %-18s %s\n", name, text);
  return 1;
}

static int print_status(void) {
  /* A table in automatic storage: the address of a function imported from a DLL is no
   * constant for a static initializer. */
  const struct {
    const char* name;
    reading_function read;
    const char* format;
  } readings[] = {
      {"VCC", Get_VCC, "%.3f V"},
      {"VCC1", Get_VCC1, "%.3f V"},
      {"VCCTX", Get_VCCTX, "%.3f V"},
      {"VCCRX", Get_VCCRX, "%.3f V"},
      {"Current sense", GetCurrent_sens, "%.0f"},
      {"VCC1 current", GetCurrent_sens_VCC1, "%.0f"},
      {"VCCTX current", GetCurrent_sens_VCCTX, "%.0f"},
      {"VCCRX current", GetCurrent_sens_VCCRX, "%.0f"},
      {"Temperature", Get_temperature, "%.0f"},
  };
  const struct {
    const char* name;
    text_function read;
  } settings[] = {
      {"IP address", readIPConfiguration},
      {"Subnet mask", readIPMask},
      {"Gateway", readGateway},
  };
  int all_read = 1;
  size_t i;
  uint16_t port_setting = 0;

  for (i = 0; i < sizeof readings / sizeof readings[0]; ++i) {
    all_read &= print_reading(readings[i].name, readings[i].read, readings[i].format);
  }
  if (GetPort(kSlot, kBank, &port_setting)) {
    printf("  %-18s 0x%04X\n", "Port setting", (unsigned)port_setting);
  } else {
    printf("  %-18s (failed)\n", "Port setting");
    all_read = 0;
  }
  for (i = 0; i < sizeof settings / sizeof settings[0]; ++i) {
    all_read &= print_text(settings[i].name, settings[i].read);
  }
  return all_read;
}

int main(int argc, char** argv) {
  const char* address = kDefaultAddress;
  uint16_t port = 0;
  int all_read = 0;

  printf("Bravik interface revision 0x%04X\n", (unsigned)GetAPIRev());
  if (argc < 2 || argc > 3 || (port = parse_port(argv[1])) == 0) {
    fprintf(stderr, "usage: %s PORT [ADDRESS]   (ADDRESS defaults to %s)\n", argv[0], kDefaultAddress);
    return kExitUsage;
  }
  if (argc == 3) {
    address = argv[2];
  }

  if (!Connect(kSlot, address, port)) {
    fprintf(stderr, "cannot connect to %s:%u\n", address, (unsigned)port);
    Disconnect(kSlot); /* a failed Connect leaves its socket in the slot */
    return kExitFailure;
  }
  printf("Board %s:%u, bank %d\n", address, (unsigned)port, kBank);
  all_read = print_status();
  Disconnect(kSlot);
  return all_read ? EXIT_SUCCESS : kExitFailure;
}
