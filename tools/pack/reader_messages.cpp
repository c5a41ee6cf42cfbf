/*
 * Looks a reader's message up in a table of known texts and appends the matching sentence in
 * parentheses. The table is scanned in order and the first text found decides, so the order
 * matters if one entry's text can occur together with another's.
 */
#include "tools/pack/reader_messages.h"

#include <utility>

namespace pellux {

namespace {
struct Meaning {
  const char* text;
  const char* sentence;
};

// Found anywhere in a message: stored texts come after a file name and may
// carry a full stop.
const Meaning kMeanings[] = {
    {"File is not supported", "the viewer shows \"File is not supported.\": this is not a GIF file"},
    {"This GIF file doesn't have an enough space",
     "the picture has too few pixels for the viewer's hidden-data check (it needs 17 or more usable pixels), "
     "or data hidden in it runs past its last pixel"},
    {"File read denied! Try build Execuatable file", "a frame of the picture has no pixels where data is read"},
    {"There is no steg file yet", "no picture was loaded"},
    {"This file does not contain fish", "no data is hidden in this GIF"},
    {"Stream read error", "the file is empty or ends too early"},
    {"Device not assigned", "the sound's kind is unknown: name it .mid, .mp3 or .wav"},
    {"Open media failed", "the sound cannot be opened"},
    {"restore failed", "the archive is damaged or is not an archive the viewer restores"},
    {"Premature end of data", "the GIF file is cut short"},
    {"Invalid GIF signature", "the file does not start like a GIF file"},
    {"Out of memory", "the picture is too large to decode"},
};
}  // namespace

std::string Explained(const std::string& readerText) {
  for (const Meaning& meaning : kMeanings) {
    if (readerText.find(meaning.text) == std::string::npos) continue;
    // A message that already holds the sentence comes back as it is, so explaining twice adds it
    // once: "a.gif: Stream read error" gains "(the file is empty or ends too early)" the first
    // time and nothing the second.
    if (readerText.find(meaning.sentence) != std::string::npos) return readerText;
    return readerText + " (" + meaning.sentence + ")";
  }
  return readerText;
}

}  // namespace pellux
