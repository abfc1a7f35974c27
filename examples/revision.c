/* Prints the interface revision of the library it is linked with. */
#include <stdio.h>

#include "Bravik.h"

int main(void) {
  printf("Bravik interface revision 0x%04X\n", (unsigned)GetAPIRev());
  return 0;
}
