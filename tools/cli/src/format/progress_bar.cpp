#include "format/progress_bar.h"

#include <algorithm>

namespace bravik::cli {
namespace {

constexpr std::size_t kBarWidth = 40;
constexpr std::size_t kFull = 100;

std::size_t percentOf(std::size_t done, std::size_t total) {
  return total == 0 ? kFull : std::min(done, total) * kFull / total;
}

}  // namespace

ProgressBar::ProgressBar(std::ostream& out, std::size_t total, std::string label)
    : out_(out), total_(total), label_(std::move(label)) {}

ProgressBar::~ProgressBar() {
  if (drawn_) out_ << '\r' << std::string(render(label_, total_, total_).size(), ' ') << '\r' << std::flush;
}

std::string ProgressBar::render(std::string_view label, std::size_t done, std::size_t total) {
  const std::size_t percent = percentOf(done, total);
  const std::size_t filled = percent * kBarWidth / kFull;
  std::string percentText = std::to_string(percent) + "%";
  percentText.insert(0, std::string("100%").size() - percentText.size(), ' ');
  return std::string(label) + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
         percentText;
}

void ProgressBar::update(std::size_t done) {
  const std::size_t percent = percentOf(done, total_);
  if (drawn_ && percent == shownPercent_) return;
  shownPercent_ = percent;
  drawn_ = true;
  out_ << '\r' << render(label_, done, total_) << std::flush;
}

void ProgressBar::redraw(std::size_t done) {
  drawn_ = false;
  update(done);
}

}  // namespace bravik::cli
