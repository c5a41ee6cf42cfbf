#pragma once
// What a presentation (or a GIF with hidden data) carries, as files an
// author can build it again from: the picture, the texts, each media
// archive and its sounds, the hidden data and its sounds, and a manifest of
// the sounds with their kinds and trigger frames.
#include <cstdint>
#include <string>
#include <vector>

namespace pellux {

struct ContentFile {
  std::string name;  // a plain file name: "picture.gif", "media-1-sound-01.mid"
  std::vector<uint8_t> bytes;
};

// std::runtime_error when the bytes are neither a presentation nor a GIF,
// or the payload is damaged.
std::vector<ContentFile> PresentationContents(const std::vector<uint8_t>& file, const std::string& name);

}  // namespace pellux
