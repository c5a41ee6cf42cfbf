#pragma once
// Whether the About dialog shows the author and homepage texts whole: each
// is measured in the font the presentation's viewer draws it with, against
// the room its label has.
#include <cstdint>
#include <vector>

#include "tools/pack/build_plan.h"
#include "tools/pack/check_report.h"

namespace pellux {

// Warns for each text wider than its label, naming what is cut. Measures
// only where this system has the viewer's font (each system its own).
void CheckAboutTextWidths(const BuildPlan& plan, const std::vector<uint8_t>& viewer, TCheckReport& report);

}  // namespace pellux
