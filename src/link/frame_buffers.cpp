#include "link/frame_buffers.h"

namespace bravik::link {
namespace {

constinit RequestFrame theRequestFrame{};
constinit ResponseArea theResponseArea{};

}  // namespace

RequestFrame& requestFrame() noexcept { return theRequestFrame; }
ResponseArea& responseArea() noexcept { return theResponseArea; }

}  // namespace bravik::link
