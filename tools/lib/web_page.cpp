#include "tools/lib/web_page.h"

#include <cstdio>
#include <stdexcept>

#include "platform/core/ansi_text.h"
#include "platform/core/web_address.h"

namespace pellux {

namespace {
constexpr const char* kDataMarker = "<!--pellux-page-data-->";
constexpr const char* kViewerCaption = "Pellux Executable Viewer 1.1b";
constexpr const char* kPelluxWeb = "https://pellux-viewer.example/";

// The About dialog shows the texts without surrounding control characters
// and blanks.
std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// [[sequence, slot from 0, 1 play / 0 stop], ...]
std::string cueList(const std::vector<TWebPageCue>& cues, size_t slots) {
  std::string list = "[";
  for (size_t i = 0; i < cues.size(); ++i) {
    const TWebPageCue& cue = cues[i];
    if (cue.slot < 1 || size_t(cue.slot) > slots)
      throw std::runtime_error("a sound command names slot " + std::to_string(cue.slot) + " of " +
                               std::to_string(slots));
    if (i) list += ',';
    list += '[';
    list += std::to_string(cue.sequence);
    list += ',';
    list += std::to_string(cue.slot - 1);
    list += cue.play ? ",1]" : ",0]";
  }
  return list + "]";
}
}  // namespace

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    text += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t(bytes[i]) << 16;
    text += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
    text += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return text;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      // Escaped so that no text can close the script element or open a
      // comment in it.
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string FillWebPage(const std::string& pageTemplate, const TWebPageContent& content) {
  const size_t marker = pageTemplate.find(kDataMarker);
  if (marker == std::string::npos || pageTemplate.find(kDataMarker, marker + 1) != std::string::npos)
    throw std::runtime_error("the page template has no single place for the presentation");

  const std::string author = trimmed(DisplayText(content.authorRaw));
  const std::string homePage = trimmed(DisplayText(content.homePageRaw));
  // A link only where the viewer would open the address: http and https
  // (a "www." address as http), nothing else.
  const std::string address = CheckedWebAddress(homePage);
  const bool linked = !address.empty();

  std::string json = "{\"title\":" + JsonString(content.title.empty() ? kViewerCaption : content.title) +
                     ",\"author\":" + JsonString(author) + ",\"homePage\":" + JsonString(homePage) +
                     ",\"homePageLink\":" + (linked ? JsonString(address) : std::string("null")) +
                     ",\"pelluxWeb\":" + JsonString(kPelluxWeb) +
                     ",\"background\":" + std::to_string(content.background) + ",\"sounds\":[";
  for (size_t i = 0; i < content.sounds.size(); ++i) {
    const TWebPageSound& sound = content.sounds[i];
    if (i) json += ',';
    json += "{\"kind\":" + std::to_string(sound.kind) + ",\"data\":" +
            (sound.data.empty() ? std::string("null") : JsonString(Base64(sound.data))) +
            ",\"note\":" + JsonString(sound.note);
    if (sound.encoded) {
      const TMp3Timing& t = *sound.encoded;
      json += ",\"encoded\":{\"rate\":" + std::to_string(t.rate) + ",\"length\":" + std::to_string(t.length) +
              ",\"priming\":" + std::to_string(t.priming) + ",\"trailing\":" + std::to_string(t.trailing) + "}";
    }
    json += "}";
  }
  const TWebPageSoundScript& script = content.script;
  json += "],\"script\":{\"opening\":" + cueList(script.opening, content.sounds.size()) +
          ",\"steadyFrom\":" + std::to_string(script.steadyFrom) +
          ",\"steadyLength\":" + std::to_string(script.steadyLength) +
          ",\"steady\":" + cueList(script.steady, content.sounds.size()) + "}";
  json += ",\"gif\":\"" + Base64(content.gif) + "\"}";

  std::string page = pageTemplate.substr(0, marker);
  page += "<script type=\"application/json\" id=\"pellux-data\">" + json + "</script>";
  page += pageTemplate.substr(marker + std::string(kDataMarker).size());
  return page;
}

}  // namespace pellux
