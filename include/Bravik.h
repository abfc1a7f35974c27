/*
 * Bravik: client library for the Ethernet-attached test board.
 *
 * The library talks to up to 1024 boards at once, each over its own TCP
 * connection held in a connection slot named by `connIndex` (0 to 1023).
 * Every board operation is one or more request-reply exchanges: the library
 * sends a request frame of exactly 256 bytes and gathers the board's reply.
 *
 * Results
 *   Every function but GetAPIRev returns a result flag: exactly 1 for
 *   success, 0 for failure. The flag is the only report of failure: the
 *   library keeps no error code, prints nothing and writes no log. An index
 *   of 1024 or more, a slot that holds no socket and a null pointer argument
 *   give 0 and send nothing, with one exception: `I2C_Write` with a count of
 *   0 sends nothing and returns 1 whatever its index and pointer. A call of
 *   two register accesses (EEPROM_Read, EEPROM_Write, Set_VCC_noise_frequency,
 *   the address setters and readers) makes the second whatever the first
 *   gave, and returns 1 only when both succeeded.
 *
 * Outputs on failure
 *   A reading function stores its output on every call, also when it returns
 *   0 (unless its output pointer is null); the value then carries no meaning
 *   and callers go by the flag.
 *
 * Replies
 *   The protocol gives a reply no length and a board may send one in pieces,
 *   so each connection learns its board's reply size for each kind of
 *   exchange and transfer byte count (register read; register write; I2C
 *   read, per count; I2C write segment, per count; learned anew by each
 *   `Connect`) and gathers every reply to exactly that size. The first reply
 *   of each kind and count on a connection is gathered until no piece has
 *   come for 30 milliseconds, and what came is the size: each connection
 *   pays 30 milliseconds once for each kind and count it uses. Later replies
 *   end as soon as the learned size is in; a call that has the bytes it
 *   decodes (a read's 3 or count bytes, a write's first byte) waits up to 30
 *   milliseconds for each further piece. A reply that does not fit the
 *   learned size fails its call with 0, also when its value would have been
 *   right:
 *   - a shorter one (the rest later than 30 milliseconds): the next
 *     exchange on the slot waits for the bytes still owed before its
 *     request goes out, for up to half the reply wait (1.5 seconds), and
 *     drops them; when they do not come by then the board is taken to have
 *     cut its reply short, and that kind and count learn their size anew
 *     from their next reply, gathered until quiet;
 *   - a longer one: it is gathered until no piece has come for 30
 *     milliseconds, and the next reply of its kind and count is gathered
 *     the same way and shows the size anew; bytes found waiting before a
 *     request beyond what was owed do the same for the reply they end.
 *   So once a connection has learned a size, a piece of one reply that comes
 *   within that wait is never taken as part of the next, and no call
 *   succeeds with another reply's value. What the library cannot know, and
 *   what a caller then sees:
 *   - the first reply of each kind and count: a piece of it that comes more
 *     than 30 milliseconds after the one before is not counted in it, the
 *     size learned is too short, and when that piece arrives after the next
 *     request went out it is read as the start of that request's reply,
 *     whose call can return 1 with a wrong value;
 *   - a board whose reply size changes from reply to reply for one kind and
 *     count: every reply that does not fit fails its call, and where the
 *     extra bytes of a longer reply come more than 30 milliseconds late and
 *     after the next request, they can be read as that request's reply;
 *   - the rest of a short reply that comes later than the next exchange's
 *     wait for it: it is read as the start of that exchange's reply, which
 *     then does not fit and fails, unless its pieces end at the size
 *     expected, when its call can return 1 with a wrong value;
 *   - a reply of which nothing came within the reply wait (below).
 *
 * Reply wait
 *   The wait is bounded per exchange: no exchange waits more than 3 seconds
 *   in all for room to send and for its complete reply, whatever the
 *   operating system's socket time-outs and signals do, and one that has not
 *   had it by then fails its call with 0. A call makes one exchange per
 *   register access or I2C segment, so a two-access call (EEPROM_Read,
 *   EEPROM_Write, Set_VCC_noise_frequency, the address setters and readers)
 *   can wait up to 6 seconds, and an I2C write of 255 bytes, four segments,
 *   up to 12 seconds plus its pauses. Bytes already waiting on the slot when
 *   a request goes out (a reply that came after its call gave up, the late
 *   piece of one) are discarded first; bytes that arrive after the request
 *   went out are taken as its reply. The protocol numbers no replies, so a
 *   reply of which nothing came within the wait, arriving after the next
 *   request, is taken as that request's reply (a write then returns 1
 *   before the board has carried it out): after a call that failed on
 *   silence, a caller that wants a clean stream calls Disconnect and
 *   Connect again. `Connect` itself waits as long as the operating system
 *   takes to establish or refuse the connection.
 *
 * Threads
 *   The library may be called from any number of threads, and calls on
 *   different slots run at the same time: nothing a call waits for (a reply,
 *   a pause between I2C segments, a connection attempt) holds any other
 *   slot. Calls on the same slot run one at a time, whole: the two accesses
 *   of a two-access call and every segment of an I2C write stay together on
 *   the wire. `Disconnect` never waits for a call: when another thread's
 *   call on the slot is under way, `Disconnect` shuts the connection down
 *   and returns 1 at once, and that call returns 0: the shutdown ends at
 *   once the exchange under way (also one that has its needed bytes and
 *   waits for the rest of its reply), which then fails, and every exchange
 *   after it fails too. Only a call whose last exchange ended before the
 *   `Disconnect` can return 1. The socket is closed as the call lets go of
 *   it. A `Connect` under way is ended the same way. Every
 *   request carries, in the bytes its frame does not define, what the
 *   process's previous request left there, and a reading decoded after a
 *   failed exchange reads what the process's latest reply left: with calls
 *   from several threads, "previous" and "latest" are in the order the calls
 *   reached the library. The library starts no threads of its own.
 *
 * Registers
 *   Registers are 16-bit words addressed by a bank (0 to 15, only the low
 *   four bits of `bank` count) and an 11-bit register number. Words travel
 *   little-endian.
 */
#ifndef BRAVIK_H
#define BRAVIK_H

#include <stdint.h> /* NOLINT(modernize-deprecated-headers): a C header */

#if defined(BRAVIK_STATIC)
#define BRAVIK_API
#elif defined(_WIN32)
#if defined(BRAVIK_BUILDING_LIBRARY)
#define BRAVIK_API __declspec(dllexport)
#else
#define BRAVIK_API __declspec(dllimport)
#endif
#else
#define BRAVIK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Connection slots
 * ------------------------------------------------------------------------- */

/*
 * Opens a TCP connection to the board at `ipText` (dotted IPv4 text, such as
 * "127.0.0.1") and `tcpPort` (host byte order) in slot `connIndex`.
 * Nothing goes to the board but the TCP handshake.
 * Returns 1 when the connection is established and its socket prepared for
 * the bounded waits of its exchanges. Returns 0 when it is not established:
 * the socket that was created stays in the slot until `Disconnect`, which
 * then returns 1. Returns 0 also when the connection is established but
 * preparing its socket failed: the connection then stays in the slot and
 * works, its every transfer waiting for readiness within the same bounds.
 * Text is read as inet_addr() reads it (so "10.1" is 10.0.0.1); text that
 * it cannot convert gives 0 without any connection attempt. A socket that
 * the slot already held is not closed: call `Disconnect` before connecting
 * a slot again.
 */
BRAVIK_API uint8_t Connect(uint16_t connIndex, const char* ipText, uint16_t tcpPort);

/*
 * Closes the socket of slot `connIndex`. Returns 1 when the operating system
 * reports it closed, 0 when the slot held no socket or the close failed.
 * The slot is empty afterwards in either case. When another thread's call
 * on the slot is using the socket (in an exchange, between its exchanges,
 * or in `Connect`), the connection is shut down at once, which ends that
 * call with 0 unless its last exchange had already ended (see "Threads"
 * above), the result is 1, and the socket is closed as that call returns.
 */
BRAVIK_API uint8_t Disconnect(uint16_t connIndex);

/* ---------------------------------------------------------------------------
 * Register access
 * ------------------------------------------------------------------------- */

/*
 * Reads (`isWrite` zero) or writes (`isWrite` nonzero) one board register.
 * Request: byte 0 = 0xF0; bytes 4-5 = the address word (bit 15 = write,
 * bits 11-14 = low four bits of `bank`, low bits = `reg`; a `reg` of 2048 or
 * more spills into the bank field); a write puts `*data` in bytes 6-7.
 * Reply: a read takes the register word from reply bytes 1 (low) and 2 (high)
 * and stores it in `*data`; a write needs one reply byte and leaves `*data`
 * unchanged. Both gather the whole reply as "Replies" above says.
 * On a failed read `*data` receives a word that carries no meaning.
 */
BRAVIK_API uint8_t AccessBoardRegister(uint16_t connIndex, uint16_t isWrite, uint16_t bank, uint16_t reg,
                                       uint16_t* data);

/* ---------------------------------------------------------------------------
 * Supply and measurement readings
 *
 * Each reads one register of `bank` and stores a double in its output.
 * Voltages: register word / 256, in volts, 0.0 to 255.99609375.
 * Currents and temperature: the register word unscaled, 0.0 to 65535.0, in
 * the board's own units. One exchange per call, nothing cached.
 * ------------------------------------------------------------------------- */

/* VCC rail voltage, register 39. */
BRAVIK_API uint8_t Get_VCC(uint16_t connIndex, uint8_t bank, double* voltage);
/* VCC1 rail voltage, register 64. */
BRAVIK_API uint8_t Get_VCC1(uint16_t connIndex, uint8_t bank, double* voltage);
/* VCCTX rail voltage, register 40. */
BRAVIK_API uint8_t Get_VCCTX(uint16_t connIndex, uint8_t bank, double* voltage);
/* VCCRX rail voltage, register 41. */
BRAVIK_API uint8_t Get_VCCRX(uint16_t connIndex, uint8_t bank, double* voltage);
/* Current sense reading, register 36, unscaled. */
BRAVIK_API uint8_t GetCurrent_sens(uint16_t connIndex, uint8_t bank, double* current);
/* VCC1 current, register 65, unscaled. */
BRAVIK_API uint8_t GetCurrent_sens_VCC1(uint16_t connIndex, uint8_t bank, double* current);
/* VCCTX current, register 37, unscaled. */
BRAVIK_API uint8_t GetCurrent_sens_VCCTX(uint16_t connIndex, uint8_t bank, double* current);
/* VCCRX current, register 38, unscaled. */
BRAVIK_API uint8_t GetCurrent_sens_VCCRX(uint16_t connIndex, uint8_t bank, double* current);
/* Temperature, register 16, unscaled. */
BRAVIK_API uint8_t Get_temperature(uint16_t connIndex, uint8_t bank, double* temperature);

/* ---------------------------------------------------------------------------
 * Board settings, revision and EEPROM
 * ------------------------------------------------------------------------- */

/* The interface revision, 0x1000. Needs no connection and sends nothing. */
BRAVIK_API uint32_t GetAPIRev(void);

/*
 * Writes the port setting, register 2 of `bank`.
 *
 * Beside <windows.h>: its printer API (winspool.h, left out only under
 * WIN32_LEAN_AND_MEAN or NOGDI) defines SetPort as a macro for its own
 * SetPortA or SetPortW. This header removes that macro, so that where
 * <windows.h> comes first, SetPort is this function, exported as SetPort. A
 * program that also uses the printer function calls it by its full name,
 * SetPortA or SetPortW. Where <windows.h> comes after this header, the macro
 * is back and a call of SetPort does not compile (the printer function takes
 * four arguments): include this header after <windows.h>, or #undef SetPort
 * after it.
 */
#if defined(SetPort)
#undef SetPort
#endif
BRAVIK_API uint8_t SetPort(uint16_t connIndex, uint8_t bank, uint16_t port);

/* Reads the port setting, register 2 of `bank`, into `*port` (all 16 bits). */
BRAVIK_API uint8_t GetPort(uint16_t connIndex, uint8_t bank, uint16_t* port);

/* Writes the module supply setting word `power` to register 53 of `bank`. */
BRAVIK_API uint8_t SetPower(uint16_t connIndex, uint8_t bank, uint16_t power);

/*
 * Writes the module supply setting from a float to register 53 of `bank`:
 * the value is truncated toward zero and its low 16 bits (two's complement)
 * are sent, with no scale (5.0 writes 5; -1.0 writes 0xFFFF; 65536.0 writes
 * 0). A NaN or a value beyond the signed 32-bit range writes 0.
 */
BRAVIK_API uint8_t Set_Module_VCC(uint16_t connIndex, uint8_t bank, float moduleVcc);

/* Writes the VCC noise amplitude word to register 57 of `bank`. */
BRAVIK_API uint8_t Set_VCC_noise_amplitude(uint16_t connIndex, uint8_t bank, uint16_t noiseAmplitude);

/*
 * Writes the VCC noise frequency: bits 16-31 to register 58, then bits 0-15
 * to register 59 of `bank`: two accesses, as Results describes.
 */
BRAVIK_API uint8_t Set_VCC_noise_frequency(uint16_t connIndex, uint8_t bank, uint32_t noiseFrequency);

/*
 * Reads one EEPROM byte: writes `eepromAddress` to register 10, then reads
 * register 11 of `bank` and stores its low byte in `*eepromByte`: two
 * accesses, as Results describes.
 */
BRAVIK_API uint8_t EEPROM_Read(uint16_t connIndex, uint8_t bank, uint16_t eepromAddress, uint8_t* eepromByte);

/*
 * Writes one EEPROM byte: writes `eepromAddress` to register 10, then
 * `eepromByte` (high byte 0) to register 11 of `bank`: two accesses, as
 * Results describes.
 */
BRAVIK_API uint8_t EEPROM_Write(uint16_t connIndex, uint8_t bank, uint16_t eepromAddress, uint8_t eepromByte);

/* ---------------------------------------------------------------------------
 * I2C transfers
 *
 * An I2C frame: bytes 0-1 = 0xF1 0x07, 2 = direction (1 read, 0 write),
 * 3 and 7 = the byte count, 4 = `headerByte`, 5 = `openingByte`,
 * 6 = `closingByte`, 8 = `prefixByte`, 9 on = write data. The board gives the
 * four caller bytes their meaning on the I2C side.
 * ------------------------------------------------------------------------- */

/*
 * Reads `byteCount` bytes in one frame. The data are reply bytes 0 to
 * byteCount-1, copied to `readBuffer` (which must hold `byteCount` bytes);
 * the call needs at least max(byteCount, 1) reply bytes. With a count of 0
 * the frame is still sent and `readBuffer` is not touched. On failure
 * `readBuffer` receives bytes that carry no meaning.
 */
BRAVIK_API uint8_t I2C_Read(uint16_t connIndex, uint8_t prefixByte, uint8_t headerByte, uint8_t byteCount,
                            uint8_t* readBuffer, uint8_t openingByte, uint8_t closingByte);

/*
 * Writes `byteCount` bytes of `writeData` in segments of at most 64 bytes,
 * one frame and one reply each. `openingByte` travels in the first segment
 * only, `closingByte` in the last only. The call pauses 10 milliseconds after
 * every full 64-byte segment. A failed segment does not stop the transfer:
 * the rest is still sent. Returns 1 when every segment succeeded. A count
 * of 0 sends nothing and returns 1, also for an index of 1024 or more, an
 * empty slot and a null `writeData`.
 */
BRAVIK_API uint8_t I2C_Write(uint16_t connIndex, uint8_t prefixByte, uint8_t headerByte, const uint8_t* writeData,
                             uint8_t byteCount, uint8_t openingByte, uint8_t closingByte);

/* ---------------------------------------------------------------------------
 * Board network settings
 *
 * The board keeps its IPv4 address (registers 4 and 3 of bank 0), subnet mask
 * (6 and 5) and gateway (8 and 7) as two words each, the earlier octet in the
 * low byte. Each function makes two register accesses, as Results describes.
 * The board's address is data here: the library never connects to it.
 * ------------------------------------------------------------------------- */

/*
 * Setters: `addressText` is dotted text; each of its first four fields is read
 * as a decimal number (leading white space and a sign allowed, anything after
 * the digits ignored) and only its low eight bits reach the board, except
 * that a first or third field outside 0 to 255 also sets bits of the octet
 * after it. A text of fewer than four fields gives 0 and sends nothing.
 * The address is written first word first (register 4, then 3); the mask
 * and the gateway second word first (5 then 6, 7 then 8).
 */
BRAVIK_API uint8_t ChangeIPConfiguration(uint16_t connIndex, const char* addressText);
BRAVIK_API uint8_t SetEthIPMask(uint16_t connIndex, const char* addressText);
BRAVIK_API uint8_t SetEthIPGateway(uint16_t connIndex, const char* addressText);

/*
 * Readers: write the setting as dotted text with its NUL into
 * `addressBuffer`, at most 15 bytes; bytes after the NUL are left as they
 * were. A text that would need 16 bytes (all four octets 100 or above, such
 * as 255.255.255.128) does not fit: the reader then leaves the empty text
 * (a NUL in byte 0) and returns 0. On a failed read the text carries no
 * meaning.
 */
BRAVIK_API uint8_t readIPConfiguration(uint16_t connIndex, char* addressBuffer);
BRAVIK_API uint8_t readIPMask(uint16_t connIndex, char* addressBuffer);
BRAVIK_API uint8_t readGateway(uint16_t connIndex, char* addressBuffer);

#ifdef __cplusplus
}
#endif

#endif /* BRAVIK_H */
