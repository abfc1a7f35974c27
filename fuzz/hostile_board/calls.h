// The calls that the hostile board fuzzer makes: each draws its arguments from the input, runs
// one exported function through the session and checks the function's own promises.
#pragma once

#include <functional>
#include <span>

#include "hostile_board/session.h"

namespace bravik::fuzz {

using Call = void (*)(Session&);

// Register access, readings, settings, EEPROM and the revision.
std::span<const Call> registerCalls();
// I2C reads and writes.
std::span<const Call> i2cCalls();
// The board's network settings.
std::span<const Call> networkCalls();
// Connect and Disconnect; the first call of every input connects the session's slot.
std::span<const Call> connectionCalls();
void connectToBoard(Session& session);

// Now and then a call is made with a null pointer instead of its buffer or text.
[[nodiscard]] bool drawNullPointer(Session& session);

// A call with a null pointer argument gives 0 and sends nothing.
void checkRejectsNullPointer(Session& session, std::uint16_t index, const std::function<std::uint8_t()>& call);

}  // namespace bravik::fuzz
