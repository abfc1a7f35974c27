/* The installed library reports the interface revision of the package version it came with. */
#include <stdio.h>

#include "Bravik.h"

int main(void) {
  const unsigned long revision = (unsigned long)GetAPIRev();
  if (revision != (unsigned long)BRAVIK_EXPECTED_REVISION) {
    fprintf(stderr, "GetAPIRev gives 0x%04lX; package %s needs 0x%04lX\n", revision, BRAVIK_PACKAGE_VERSION,
            (unsigned long)BRAVIK_EXPECTED_REVISION);
    return 1;
  }
  printf("interface revision 0x%04lX agrees with package %s\n", revision, BRAVIK_PACKAGE_VERSION);
  return 0;
}
