// report.html: one page that needs nothing but itself (inline style and SVG, no script, no
// network): the module and the verdict at the top, the pass/fail map over noise frequency and
// amplitude at each supply, the readings against supply per lane with the baseline and the
// limits drawn, the baseline's values and every point with its reasons.
#pragma once

#include <string>

#include "sweep/sweep_results.h"

namespace bravik::cli {

[[nodiscard]] std::string reportHtml(const BoardResults& results);

}  // namespace bravik::cli
