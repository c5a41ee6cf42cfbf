/*
 * Refuses a text on its first unfit byte, then completes and checks the scheme, keeping the rest
 * as given.
 */
#include "platform/core/web_address.h"

#include <cstring>

namespace pellux {

namespace {
// The prefix must be lower case, since only the text's letters are folded.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}
}  // namespace

std::string CheckedWebAddress(const std::string& text) {
  // Unsigned, so that UTF-8 bytes from 128 up pass rather than compare as negative.
  for (unsigned char c : text)
    if (c <= 32 || c == 127) return {};
  std::string address = text;
  if (startsWithNoCase(address, "www.")) address = "http://" + address;
  size_t schemeLength = startsWithNoCase(address, "http://") ? 7 : startsWithNoCase(address, "https://") ? 8 : 0;
  if (schemeLength == 0 || address.size() == schemeLength) return {};
  return address;
}

}  // namespace pellux
