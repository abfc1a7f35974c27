/* A user of the installed module decoder: its version and the decode of an image too short to
 * be one, through Bravik::Module. Exits 0 when both are as the header says. */
#include <BravikModule.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  static const uint8_t kShortImage[100] = {0x03};
  char json[128];
  const uint32_t length = BravikModule_Decode(kShortImage, sizeof kShortImage, json, sizeof json);
  const char* expected = "{\"error\":\"truncated image: 100 bytes\",\"identifier\":null}";
  printf("BravikModule %s: %s\n", BravikModule_Version(), json);
  if (strcmp(BravikModule_Version(), BRAVIK_PACKAGE_VERSION) != 0) return 1;
  return length == strlen(expected) && strcmp(json, expected) == 0 ? 0 : 1;
}
