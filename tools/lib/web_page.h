#pragma once
// A presentation as one web page: the page that scripts/build-web makes
// (the engine, the page's script and style, and a marker where the
// presentation goes) filled with the picture, the sounds and the texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/web_page_mp3.h"
#include "tools/lib/web_page_script.h"

namespace pellux {

struct TWebPageSound {
  uint8_t kind = 0;               // mkMidi, mkWave or mkMp3
  // The sound as the page plays it, in a form every browser decodes (WAV,
  // MP3; a MIDI sound rendered at export time, to MP3 or WAV, keeps its
  // MIDI kind); empty: not included.
  std::vector<uint8_t> data;
  std::string note;               // said of a sound that is not included
  // Set for an MP3 made at export time: what the page needs to find its
  // start whether or not the browser drops the encoder's priming.
  std::optional<TMp3Timing> encoded;
};

struct TWebPageContent {
  std::string title;              // the page's title; the viewer's caption when empty
  std::vector<uint8_t> gif;
  std::string authorRaw;          // as carried: Windows-1252
  std::string homePageRaw;
  std::vector<TWebPageSound> sounds;  // the viewer's slots, in order
  TWebPageSoundScript script;         // when the viewer starts and stops them
  uint32_t background = 0x000000;     // what the canvas starts with
};

// The page. std::runtime_error when `pageTemplate` is not such a page or
// the script names a slot that is not there.
std::string FillWebPage(const std::string& pageTemplate, const TWebPageContent& content);

// Exposed for tests.
std::string Base64(const std::vector<uint8_t>& bytes);
// A JSON string literal that is safe inside an HTML script element.
std::string JsonString(const std::string& utf8);

}  // namespace pellux
