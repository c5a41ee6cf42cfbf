#include "tools/pack/sound_checks.h"

#include <cstring>
#include <stdexcept>

#include "platform/os/services.h"
#include "platform/sound/sound_service.h"
#include "sound/multimm.h"

namespace pellux {

namespace {
// The size is tested first, so data too short to hold the text never reaches memcmp.
bool startsWith(const std::vector<uint8_t>& data, size_t at, const char* text) {
  const size_t length = std::strlen(text);
  return data.size() >= at + length && std::memcmp(data.data() + at, text, length) == 0;
}

bool isMp3Frame(const std::vector<uint8_t>& data) {
  // Frame sync, a known MPEG version, a layer, a bitrate index that is not
  // "bad" and a sample rate that is not reserved.
  if (data.size() < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return false;
  // Byte 1 holds the version in bits 4-3 and the layer in bits 2-1; byte 2 holds the bitrate index
  // in bits 7-4 and the sample rate in bits 3-2. FF FB 90 gives 3, 1, 9 and 0, and passes.
  return ((data[1] >> 3) & 3) != 1 && ((data[1] >> 1) & 3) != 0 && (data[2] >> 4) != 15 && ((data[2] >> 2) & 3) != 3;
}
}  // namespace

uint8_t SniffSoundKind(const std::vector<uint8_t>& data) {
  if (startsWith(data, 0, "MThd")) return mkMidi;
  // RIFF is only a container: the form type at offset 8, after the four-byte size, tells MIDI from
  // WAV.
  if (startsWith(data, 0, "RIFF") && startsWith(data, 8, "RMID")) return mkMidi;
  if (startsWith(data, 0, "RIFF") && startsWith(data, 8, "WAVE")) return mkWave;
  if (startsWith(data, 0, "ID3") || isMp3Frame(data)) return mkMp3;
  return 0;
}

const char* SoundKindName(uint8_t kind) {
  switch (kind) {
    case mkMidi: return "MIDI";
    case mkWave: return "WAV";
    case mkMp3: return "MP3";
    default: return "unknown";
  }
}

void CheckSound(uint8_t kind, const std::vector<uint8_t>& data, const std::string& name) {
  const uint8_t found = SniffSoundKind(data);
  if (found != kind) {
    const std::string given = SoundKindName(kind);
    if (found == 0)
      throw std::runtime_error(name + ": given as " + given + ", but it is not a MIDI, WAV or MP3 sound");
    throw std::runtime_error(name + ": given as " + given + ", but it is " + (found == mkMp3 ? "an " : "a ") +
                             SoundKindName(found) +
                             " sound; the viewer would not play it");
  }
  try {
    // WAV is decoded straight from memory and needs no temporary file.
    if (kind == mkWave) {
      platform_sound::DecodeWave(data.data(), data.size());
      return;
    }
    // The player reads MIDI and MP3 sounds from files, as the viewer does.
    TPrivateTempDir folder;
    const std::string path = folder.WriteFile(kind == mkMidi ? "check.mid" : "check.mp3", data.data(), data.size());
    if (kind == mkMidi) platform_sound::OpenMidiFile(path);
    else platform_sound::OpenMp3File(path);
  } catch (const std::exception& e) {
    throw std::runtime_error(name + ": the viewer's player cannot open this " + SoundKindName(kind) +
                             " sound: " + e.what());
  }
}

}  // namespace pellux
