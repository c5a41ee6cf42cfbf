#pragma once
// The presentation 'build' and 'preview' make: the command line read into
// sections, and the checks run before anything is written.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/file_identity.h"
#include "tools/lib/payload_writer.h"
#include "tools/pack/check_report.h"

namespace pellux {

struct BuildPlan {
  std::string out;
  std::string viewer;
  bool strict = false;
  std::vector<TPayloadSectionData> sections;
  // What the checks look at, in section order.
  std::vector<std::pair<std::string, size_t>> gifs;   // name, section index
  std::vector<std::pair<std::string, size_t>> media;  // name, section index
  std::vector<size_t> texts;                          // --author and --homepage sections
  std::optional<std::vector<uint8_t>> soundFont;      // until it is placed first
  bool anyPicture = false;                            // --gif or --section 1:
  // What storing the texts in Windows-1252 could not keep.
  std::vector<std::string> textWarnings;
};

// Reads every input named; `withOutput` takes -o OUT (and requires it).
BuildPlan ParseBuildArguments(const std::vector<std::string>& args, TInputFiles& inputs, bool withOutput);
// Everything but --section is read the way the viewer will read it; refusals
// are thrown, warnings reported, and under --strict a warning refuses.
void CheckBuildPlan(const BuildPlan& plan, TCheckReport& report);

}  // namespace pellux
