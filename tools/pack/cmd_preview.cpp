// pellux-pack preview: look at a presentation before building it. It is
// built in a private temporary folder, run, waited for, and removed.
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pack/about_text_checks.h"
#include "tools/pack/build_checks.h"
#include "tools/pack/build_plan.h"
#include "tools/pack/command.h"
#include "tools/pack/private_viewer_run.h"

namespace pellux {

namespace {
int run(const std::vector<std::string>& args) {
  TInputFiles inputs;
  BuildPlan plan = ParseBuildArguments(args, inputs, false);
  const std::vector<uint8_t> viewer = inputs.Read(plan.viewer);
  TCheckReport report(plan.strict);
  CheckViewer(viewer, plan.viewer, "", report);
  CheckAboutTextWidths(plan, viewer, report);
  CheckBuildPlan(plan, report);

  const int status = ShowInPrivateViewerCopy(viewer, plan.sections);
  if (status != 0) throw std::runtime_error("the viewer ended with status " + std::to_string(status));
  return 0;
}

TPackCommandRegistration registration({
    "preview",
    "preview [--gif FILE] [--media ARCHIVE] [--author TEXT] [--homepage TEXT] [--viewer PATH] "
    "[--soundfont FILE.sf2] [--section KIND:FILE]... [--strict]",
    "show a presentation before building it",
    &run,
    "Makes the presentation 'build' would make from the same options, with the same\n"
    "checks, in a private temporary folder, runs it and waits until its window is\n"
    "closed, then removes the folder. Exits with 1 when the viewer does not end normally.",
});
}  // namespace

}  // namespace pellux
