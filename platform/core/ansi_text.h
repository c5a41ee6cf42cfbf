#pragma once
// Payload texts are raw single-byte text: shown up to the first zero byte,
// converted from Windows-1252 to UTF-8.
#include <string>

namespace pellux {

std::string DisplayText(const std::string& raw);

}  // namespace pellux
