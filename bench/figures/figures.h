// Each figure of the benchmark report registers its Google Benchmark cases here.
#pragma once

#include "support/run_size.h"

namespace bravik::bench {

void registerRegisterReadFigure(const RunSize& size);    // library against raw register reads
void registerHeapAllocationFigure(const RunSize& size);  // allocations per call, every function
void registerSlotScalingFigure(const RunSize& size);     // 1024 slots round robin against one
void registerI2cWriteFigure(const RunSize& size);        // a 255-byte I2C write against its floor
void registerThroughputFigure(const RunSize& size);      // the simulator's requests per second
void registerModuleDecodeFigure(const RunSize& size);    // module images decoded per second
void registerModuleReadFigure(const RunSize& size);      // a module read and decoded, per second
void registerSettleCostFigure(const RunSize& size);      // a fresh connection learning 1-byte write replies

}  // namespace bravik::bench
