// How long an exchange waits, in all, for its complete reply.
#pragma once

#include <chrono>

namespace bravik::link {

inline constexpr std::chrono::milliseconds kReplyWait{3000};

[[nodiscard]] std::chrono::milliseconds replyWait() noexcept;

// Internal test hook, not exported: shortens the wait for connections opened after the call.
void setReplyWaitForTesting(std::chrono::milliseconds wait) noexcept;

}  // namespace bravik::link
