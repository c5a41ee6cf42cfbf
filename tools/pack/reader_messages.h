#pragma once
// The viewer's readers speak in their own stored texts; beside each one a
// user gets a sentence saying what it means.
#include <string>

namespace pellux {

// The message with "(what it means)" after it when it holds one of the
// readers' texts; unchanged otherwise.
std::string Explained(const std::string& readerText);

}  // namespace pellux
