#pragma once
// What 'hide' checks before it writes: the carrier is a picture the viewer
// shows, and data the viewer will unpack holds sounds it can play.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/hidden_writer.h"
#include "tools/pack/check_report.h"

namespace pellux {

void CheckHiddenData(const std::vector<uint8_t>& carrier, const std::string& carrierName,
                     const std::vector<uint8_t>& data, const std::string& dataName,
                     const hidden_writer::HideOptions& options, TCheckReport& report);

}  // namespace pellux
