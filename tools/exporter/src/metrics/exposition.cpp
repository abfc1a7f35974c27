#include "metrics/exposition.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include <prometheus/text_serializer.h>

#include "logging/log.h"

namespace bravik::exporter {
namespace {

using Clock = std::chrono::steady_clock;

// gzip framing (window bits + 16), fastest level: the render runs on every change.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

std::string gzip(const std::string& text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib: deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  // zlib takes a non-const pointer but does not write through next_in.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
  return out;
}

}  // namespace

Exposition renderExposition(const std::vector<prometheus::MetricFamily>& families) {
  Exposition exposition;
  exposition.text = prometheus::TextSerializer().Serialize(families);
  exposition.gzipped = gzip(exposition.text);
  return exposition;
}

ExpositionRenderer::ExpositionRenderer(Source source) : source_(std::move(source)) {
  renderNow();
  thread_ = std::thread([this] { run(); });
}

ExpositionRenderer::~ExpositionRenderer() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::shared_ptr<const Exposition> ExpositionRenderer::latest() const {
  const std::lock_guard lock(mutex_);
  return latest_;
}

void ExpositionRenderer::renderNow() {
  const std::lock_guard render(renderMutex_);
  // The version is read first: a change made during the render is rendered again next time.
  const std::uint64_t version = source_.version();
  auto made = std::make_shared<const Exposition>(renderExposition(source_.families()));
  const std::lock_guard lock(mutex_);
  latest_ = std::move(made);
  renderedVersion_ = version;
}

void ExpositionRenderer::run() {
  Clock::time_point lastRender = Clock::now();
  Clock::time_point next = lastRender + kShortestSpacing;
  std::unique_lock lock(mutex_);
  while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
    const Clock::time_point now = Clock::now();
    if (source_.version() == renderedVersion_ && now - lastRender < kLongestSpacing) {
      next = now + kShortestSpacing;
      continue;
    }
    lock.unlock();
    try {
      renderNow();
    } catch (const std::exception& error) {
      // Scrapes go on with the last render.
      logLine(LogLevel::error, "rendering the metrics failed", {{"reason", error.what()}});
    }
    const Clock::time_point end = Clock::now();
    // Five times the render's cost apart at least: at most a fifth of a core.
    next = end + std::max<Clock::duration>(kShortestSpacing, (end - now) * 4);
    lastRender = end;
    lock.lock();
  }
}

}  // namespace bravik::exporter
