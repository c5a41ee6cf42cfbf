#pragma once
// Shows a payload in a copy of the viewer made in a private temporary folder,
// waits until its window is closed and removes the folder, also when
// pellux-pack is interrupted.
#include <cstdint>
#include <vector>

#include "tools/lib/payload_writer.h"

namespace pellux {

// The viewer's exit status, or 128 and the signal that ended it.
int ShowInPrivateViewerCopy(const std::vector<uint8_t>& viewer, const std::vector<TPayloadSectionData>& sections);

}  // namespace pellux
