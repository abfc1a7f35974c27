// Where the program writes its frame log: standard error or a file.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

namespace bravik::board::program {

class FrameLogSink {
 public:
  // "-" is standard error; anything else names a file, written anew. Throws
  // std::runtime_error when the file cannot be opened.
  explicit FrameLogSink(const std::string& target);

  // One line, flushed at once so that a log followed live shows every frame.
  void write(std::string_view line);

 private:
  std::ofstream file_;
  std::ostream* out_;
};

}  // namespace bravik::board::program
