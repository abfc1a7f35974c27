// The figures of the Google Benchmark program: each registers its cases here.
#pragma once

#include "support/measuring.h"

namespace bravik::bench {

// round_trip_figures.cpp: the library's calls on the bench board against their floors.
void registerRegisterReadFigure(const RunSize& size);  // library against raw register reads
void registerI2cWriteFigure(const RunSize& size);      // a 255-byte I2C write against its floor
void registerSettleCostFigure(const RunSize& size);    // a fresh connection learning 1-byte write replies

// heap_allocation_figure.cpp
void registerHeapAllocationFigure(const RunSize& size);  // allocations per call, every function

// connection_scale_figures.cpp: 1024 connections at once.
void registerSlotScalingFigure(const RunSize& size);  // 1024 slots round robin against one
void registerThroughputFigure(const RunSize& size);   // the simulator's requests per second

// module_figures.cpp
void registerModuleDecodeFigure(const RunSize& size);  // module images decoded per second
void registerModuleReadFigure(const RunSize& size);    // a module read and decoded, per second

}  // namespace bravik::bench
