// The process series every Prometheus exporter serves (process_cpu_seconds_total,
// process_resident_memory_bytes, ...) from /proc, and the exporter's build information.
#pragma once

#include <vector>

#include <prometheus/metric_family.h>

namespace bravik::exporter {

// What /proc gives at the time of the call; a file that cannot be read leaves its series out.
[[nodiscard]] std::vector<prometheus::MetricFamily> processFamilies();

// bravik_exporter_build_info{version, compiler} 1.
[[nodiscard]] prometheus::MetricFamily buildInfoFamily();

}  // namespace bravik::exporter
