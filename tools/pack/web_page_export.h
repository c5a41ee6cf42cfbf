#pragma once
// `pellux-pack export SHOW -o card.html`: the presentation as one web page.
// The page comes from the page template that scripts/build-web makes and
// the build or the installation puts beside the viewer.
#include <string>

#include "tools/lib/file_identity.h"

namespace pellux {

struct WebPageOptions {
  std::string title;  // the page's title; the viewer's caption when empty
};

// Where this pellux-pack finds the page template; "" when it was built
// without one.
std::string WebPageTemplatePath();

// Writes the page of `show` (read through `inputs`) to `out` ("-" for
// standard output). std::runtime_error when the template is missing, the
// presentation cannot be read or its picture cannot be shown.
void ExportWebPage(TInputFiles& inputs, const std::string& show, const std::string& out, const WebPageOptions& options);

}  // namespace pellux
