/* <windows.h> first, as most Windows programs have it: SetPort is the board's function. */

/* The build defines WIN32_LEAN_AND_MEAN, which leaves the printer API out; programs mostly
 * include all of <windows.h>. */
#undef WIN32_LEAN_AND_MEAN
#include <windows.h>
#if !defined(SetPort)
#error "<windows.h> is to define SetPort for its printer API here"
#endif

#include "Bravik.h"
#include "set_port_callers.h"

uint8_t setPortWindowsFirstC(uint16_t connIndex, uint8_t bank, uint16_t port) { return SetPort(connIndex, bank, port); }
