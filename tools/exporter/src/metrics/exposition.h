// The text a scrape serves, made once per change of the boards' state rather than once per
// scrape: a renderer thread serializes every family with prometheus-cpp's text serializer and
// gzips the result, and a scrape takes the latest pair as it stands, whatever the number of
// boards. Renders are spaced so that they take at most a fifth of a core.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <prometheus/metric_family.h>

namespace bravik::exporter {

struct Exposition {
  std::string text;     // the text format, version 0.0.4
  std::string gzipped;  // the same, gzipped
};

// The text of `families`, and that gzipped.
[[nodiscard]] Exposition renderExposition(const std::vector<prometheus::MetricFamily>& families);

class ExpositionRenderer {
 public:
  // The families to serve, and a number that changes whenever they do (a sum of versions).
  struct Source {
    std::function<std::vector<prometheus::MetricFamily>()> families;
    std::function<std::uint64_t()> version;
  };

  static constexpr std::chrono::milliseconds kShortestSpacing{250};
  // A render at least this often while nothing changes, for the process series.
  static constexpr std::chrono::seconds kLongestSpacing{5};

  // Renders once before it returns, so that the first scrape has the boards' series.
  explicit ExpositionRenderer(Source source);
  ~ExpositionRenderer();
  ExpositionRenderer(const ExpositionRenderer&) = delete;
  ExpositionRenderer& operator=(const ExpositionRenderer&) = delete;

  [[nodiscard]] std::shared_ptr<const Exposition> latest() const;

  // Renders at once (a reload changed the boards): on the caller's thread, so the next scrape
  // sees the change.
  void renderNow();

 private:
  void run();

  Source source_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::shared_ptr<const Exposition> latest_;
  std::uint64_t renderedVersion_ = 0;
  std::mutex renderMutex_;  // one render at a time
  std::thread thread_;
};

}  // namespace bravik::exporter
