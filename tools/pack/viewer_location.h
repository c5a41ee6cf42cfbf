#pragma once
#include <string>

namespace pellux {

// The viewer `build` copies unless told otherwise: the pellux-viewer beside
// pellux-pack (a build tree), else the one the installation put relative to
// pellux-pack's own folder (bin/ and lib/pellux/ under one prefix). When
// neither is there, the first, so that the error names it.
std::string DefaultViewerPath();

}  // namespace pellux
