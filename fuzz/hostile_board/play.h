// One session's run of an input against a hostile board: the calls the input draws, every one
// checked by its oracles.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include "hostile_board/hostile_board.h"
#include "hostile_board/session.h"

namespace bravik::fuzz {

// Connects the session's slot to the board, then makes the calls the input draws, at most 24.
void playSession(FuzzedDataProvider& input, HostileBoard& board, Lane lane = {});

}  // namespace bravik::fuzz
