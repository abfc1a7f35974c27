/* A program in the Microsoft format that links Bravik.lib. Against the board whose port ends its
 * command line it checks the revision, writes the port setting and reads it back, and prints the
 * board's address. It has no C runtime to start it, so it brings its own entry point and calls
 * KERNEL32 directly. */
#include "Bravik.h"

typedef void* Handle;
__declspec(dllimport) const char* __stdcall GetCommandLineA(void);
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

enum { kSlot = 0, kBank = 0, kPortSetting = 0x0A5C };

static void say(const char* text) {
  unsigned long size = 0;
  unsigned long written = 0;
  while (text[size] != '\0') ++size;
  WriteFile(GetStdHandle((unsigned long)-11 /* standard output */), text, size, &written, 0);
}

/* The decimal number that ends the command line, 0 when there is none. */
static uint16_t lastNumber(const char* line) {
  const char* last = line;
  for (const char* c = line; *c != '\0'; ++c) {
    if (*c == ' ') last = c + 1;
  }
  uint16_t number = 0;
  for (; *last >= '0' && *last <= '9'; ++last) number = (uint16_t)(number * 10 + (*last - '0'));
  return number;
}

static int check(int passed, const char* what) {
  say(passed ? "ok: " : "FAILED: ");
  say(what);
  say("\n");
  return passed;
}

void start(void) {
  int passed = check(GetAPIRev() == 0x1000, "GetAPIRev");
  passed &= check(Connect(kSlot, "127.0.0.1", lastNumber(GetCommandLineA())), "Connect");
  passed &= check(SetPort(kSlot, kBank, kPortSetting), "SetPort");
  uint16_t port = 0;
  passed &= check(GetPort(kSlot, kBank, &port) && port == kPortSetting, "GetPort reads back what SetPort wrote");
  char address[16]; /* set by hand: an initialiser would call memset, which is part of a C runtime */
  address[0] = '\0';
  address[15] = '\0';
  passed &= check(readIPConfiguration(kSlot, address), "readIPConfiguration");
  say("board address ");
  say(address);
  say("\n");
  passed &= check(Disconnect(kSlot), "Disconnect");
  ExitProcess(passed ? 0 : 1);
}
