/* Callers of SetPort, each compiled in its own file with <windows.h> before or after Bravik.h. */
#ifndef BRAVIK_TEST_SET_PORT_CALLERS_H
#define BRAVIK_TEST_SET_PORT_CALLERS_H

#include <stdint.h> /* NOLINT(modernize-deprecated-headers): included from C too */

#ifdef __cplusplus
extern "C" {
#endif

uint8_t setPortWindowsFirstC(uint16_t connIndex, uint8_t bank, uint16_t port);
uint8_t setPortWindowsLastC(uint16_t connIndex, uint8_t bank, uint16_t port);
uint8_t setPortWindowsFirstCpp(uint16_t connIndex, uint8_t bank, uint16_t port);
uint8_t setPortWindowsLastCpp(uint16_t connIndex, uint8_t bank, uint16_t port);

#ifdef __cplusplus
}
#endif

#endif
