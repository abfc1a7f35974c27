#include "metrics/process_families.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bravik_version.h"
#include "metrics/metric_names.h"

namespace bravik::exporter {
namespace {

using prometheus::MetricFamily;
using prometheus::MetricType;

MetricFamily family(std::string name, std::string help, MetricType type, double value) {
  MetricFamily made{std::move(name), std::move(help), type, {}};
  prometheus::ClientMetric& metric = made.metric.emplace_back();
  if (type == MetricType::Counter) {
    metric.counter.value = value;
  } else {
    metric.gauge.value = value;
  }
  return made;
}

// Fields of /proc/self/stat from the one after the command's closing parenthesis (field 3).
std::vector<std::string> statFields() {
  std::ifstream file("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

double bootTimeSeconds() {
  std::ifstream file("/proc/stat");
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("btime ")) return std::stod(line.substr(6));
  }
  return 0;
}

}  // namespace

std::vector<MetricFamily> processFamilies() {
  std::vector<MetricFamily> families;
  // Field N of stat(5) is fields[N - 3].
  constexpr std::size_t kUserTime = 14 - 3;
  constexpr std::size_t kSystemTime = 15 - 3;
  constexpr std::size_t kStartTime = 22 - 3;
  constexpr std::size_t kVirtualSize = 23 - 3;
  constexpr std::size_t kResidentPages = 24 - 3;
  const std::vector<std::string> fields = statFields();
  if (fields.size() > kResidentPages) {
    const auto ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const auto pageSize = static_cast<double>(sysconf(_SC_PAGESIZE));
    families.push_back(family("process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
                              MetricType::Counter,
                              (std::stod(fields[kUserTime]) + std::stod(fields[kSystemTime])) / ticks));
    families.push_back(family("process_virtual_memory_bytes", "Virtual memory size in bytes.", MetricType::Gauge,
                              std::stod(fields[kVirtualSize])));
    families.push_back(family("process_resident_memory_bytes", "Resident memory size in bytes.", MetricType::Gauge,
                              std::stod(fields[kResidentPages]) * pageSize));
    families.push_back(family("process_start_time_seconds", "Start time of the process since unix epoch in seconds.",
                              MetricType::Gauge, bootTimeSeconds() + std::stod(fields[kStartTime]) / ticks));
  }
  std::error_code error;
  double open = 0;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    ++open;
  }
  if (!error) {
    families.push_back(family("process_open_fds", "Number of open file descriptors.", MetricType::Gauge, open));
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    families.push_back(family("process_max_fds", "Maximum number of open file descriptors.", MetricType::Gauge,
                              static_cast<double>(limit.rlim_cur)));
  }
  return families;
}

MetricFamily buildInfoFamily() {
  MetricFamily made = family(std::string(kBuildInfo.name), std::string(kBuildInfo.help), MetricType::Gauge, 1);
  made.metric.front().label = {{"version", bravik::kVersion}, {"compiler", __VERSION__}};
  return made;
}

}  // namespace bravik::exporter
