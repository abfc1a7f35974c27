#include "frame_log_sink.h"

#include <iostream>
#include <stdexcept>

#include "program_options.h"

namespace bravik::board::program {

FrameLogSink::FrameLogSink(const std::string& target) : out_(&std::cerr) {
  if (target == kStandardErrorLog) return;
  file_.open(target, std::ios::out | std::ios::trunc);
  if (!file_) throw std::runtime_error("cannot open the log file " + target);
  out_ = &file_;
}

void FrameLogSink::write(std::string_view line) {
  *out_ << line << '\n';
  out_->flush();
}

}  // namespace bravik::board::program
