#pragma once
// Payload texts (author, homepage) are stored in Windows-1252, the text both
// viewers read them in; the tools take and show them as UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellux {

struct Windows1252Text {
  std::string bytes;
  // Characters with no Windows-1252 form, in order, each once; stored as '?'.
  std::vector<std::string> missing;
};

// nullopt when `utf8` is not UTF-8.
std::optional<Windows1252Text> Windows1252FromUtf8(const std::string& utf8);

// Stored bytes as UTF-8 for a terminal: control characters, backslashes and
// the five unassigned bytes as \xNN.
std::string ShownPayloadText(const std::vector<uint8_t>& bytes);

// "U+00F5 'õ'" for a character given as UTF-8.
std::string CharacterName(const std::string& utf8);

}  // namespace pellux
