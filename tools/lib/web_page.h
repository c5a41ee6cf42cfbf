#pragma once
// A presentation as one web page: the page that scripts/build-web makes
// (the engine, the page's script and style, and a marker where the
// presentation goes) filled with the picture, the sounds and the texts.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

struct TWebPageSound {
  uint8_t kind = 0;               // mkMidi, mkWave or mkMp3
  std::string name;               // the viewer's file name of the slot; a restart rule compares it
  std::vector<uint16_t> frames;   // trigger frames
  // The sound as the page plays it, in a form every browser decodes (WAV,
  // MP3; a MIDI sound rendered to sampled sound keeps its MIDI kind and
  // rules); empty: not included.
  std::vector<uint8_t> data;
  std::string note;               // said of a sound that is not included
};

struct TWebPageContent {
  std::string title;              // the page's title; the viewer's caption when empty
  std::vector<uint8_t> gif;
  std::string authorRaw;          // as carried: Windows-1252
  std::string homePageRaw;
  std::vector<TWebPageSound> sounds;  // the viewer's slots, in order
  uint32_t background = 0x000000;     // what the canvas starts with
};

// The page. std::runtime_error when `pageTemplate` is not such a page.
std::string FillWebPage(const std::string& pageTemplate, const TWebPageContent& content);

// Exposed for tests.
std::string Base64(const std::vector<uint8_t>& bytes);
// A JSON string literal that is safe inside an HTML script element.
std::string JsonString(const std::string& utf8);

}  // namespace pellux
