#include "support/measuring.h"

#include <Bravik.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "library/slot_connection.h"
#include "support/raw_client.h"

namespace bravik::bench {

ConnectedSlots::ConnectedSlots(std::uint16_t first, std::size_t count, std::uint16_t port) : first_(first) {
  for (; connected_ < count; ++connected_) {
    const auto slot = static_cast<std::uint16_t>(first_ + connected_);
    if (!common::connectSlot(slot, kLoopbackText, port)) {
      disconnectAll();
      throw std::runtime_error("cannot connect slot " + std::to_string(slot));
    }
  }
}

ConnectedSlots::~ConnectedSlots() { disconnectAll(); }

void ConnectedSlots::disconnectAll() noexcept {
  for (; connected_ > 0; --connected_) Disconnect(static_cast<std::uint16_t>(first_ + connected_ - 1));
}

std::vector<double> ratiosByRound(std::span<const double> numerators, std::span<const double> denominators) {
  std::vector<double> ratios(std::min(numerators.size(), denominators.size()));
  for (std::size_t round = 0; round < ratios.size(); ++round) ratios[round] = numerators[round] / denominators[round];
  return ratios;
}

std::vector<double> microsecondsPerOperation(std::span<const double> seconds, double operationsPerBatch) {
  constexpr double kMicrosecondsPerSecond = 1e6;
  std::vector<double> perOperation(seconds.size());
  std::ranges::transform(seconds, perOperation.begin(),
                         [&](double took) { return took * kMicrosecondsPerSecond / operationsPerBatch; });
  return perOperation;
}

double median(std::span<const double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> sorted(values.begin(), values.end());
  std::ranges::sort(sorted);
  const std::size_t middle = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double largest(std::span<const double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  return std::ranges::max(values);
}

CallTimes summarise(std::span<const double> microseconds) {
  if (microseconds.empty()) return {};
  std::vector<double> sorted(microseconds.begin(), microseconds.end());
  std::ranges::sort(sorted);
  // The smallest time that at least 99 % of the calls do not exceed.
  const std::size_t p99Index = (sorted.size() * 99 + 99) / 100 - 1;
  return {sorted.size(), median(sorted), sorted[p99Index], sorted.back()};
}

}  // namespace bravik::bench
