#pragma once
// What a presentation's web page shows, read from the presentation (any
// file of the payload format, or a GIF with hidden sounds) the way the
// viewer reads it: the last picture, the last texts, and the sound slots
// as the viewer fills them from its media sections and the picture's
// hidden package.
#include <string>
#include <vector>

#include "tools/lib/web_page.h"

namespace pellux {

// std::runtime_error when the bytes are neither a presentation nor a GIF,
// the payload is damaged or it carries no picture.
TWebPageContent ReadWebPageContent(const std::vector<uint8_t>& file, const std::string& name);

}  // namespace pellux
