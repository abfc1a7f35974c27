// A one-line progress bar for long runs, redrawn in place with a carriage return. The caller
// decides whether to show one (only when its stream is a terminal).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace bravik::cli {

class ProgressBar {
 public:
  ProgressBar(std::ostream& out, std::size_t total, std::string label);
  ~ProgressBar();  // clears the line
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Redraws when the shown percentage changes.
  void update(std::size_t done);
  // Redraws whatever it shows, after another line took its row.
  void redraw(std::size_t done);

  // The bar for `done` of `total`, without the carriage return: "label [#####.....]  50%".
  [[nodiscard]] static std::string render(std::string_view label, std::size_t done, std::size_t total);

 private:
  std::ostream& out_;
  std::size_t total_;
  std::string label_;
  std::size_t shownPercent_ = 0;
  bool drawn_ = false;
};

}  // namespace bravik::cli
