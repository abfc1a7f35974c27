/* <windows.h> after Bravik.h brings the printer API's SetPort macro back; the #undef after it
 * gives the name to the board's function again. */

/* The build defines WIN32_LEAN_AND_MEAN, which leaves the printer API out; programs mostly
 * include all of <windows.h>. */
#undef WIN32_LEAN_AND_MEAN
#include "Bravik.h"

#include <windows.h>
#if !defined(SetPort)
#error "<windows.h> is to define SetPort for its printer API here"
#endif
#undef SetPort

#include "set_port_callers.h"

uint8_t setPortWindowsLastC(uint16_t connIndex, uint8_t bank, uint16_t port) { return SetPort(connIndex, bank, port); }
