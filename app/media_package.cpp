// Media packages: the sounds of a presentation with the frames that start
// them, in layout 1 (one MIDI, one WAV) or layout 2 (a list of sounds).
#include <string>
#include <vector>

#include "platform/core/little_endian.h"
#include "app/viewer_form.h"
#include "app/viewer_parts.h"
#include "platform/core/errors.h"

namespace pellux {

namespace {
// Counts from the package are checked against the bytes left before
// anything is reserved.
void requireBytes(TStream& stream, int64_t count) {
  // A negative count is refused too: it would become a huge size in the cast to size_t.
  if (count < 0 || count > stream.Size() - stream.Position()) throw EReadError(SReadError);
}

std::vector<uint8_t> readBytes(TStream& stream, int64_t count) {
  requireBytes(stream, count);
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  stream.ReadBuffer(bytes.data(), count);
  return bytes;
}

// T sets both how many bytes are consumed and the type returned.
template <class T>
T readValue(TStream& stream) {
  return static_cast<T>(ReadLittleEndian(stream, sizeof(T)));
}

// F frame numbers: the first 128 are kept, the rest read past.
void readTriggerFrames(TStream& stream, TMedia& slot) {
  uint16_t count = readValue<uint16_t>(stream);
  // The whole list must be present before the slot changes. With a count of 130, 260 bytes are
  // needed, frames 1 to 128 are stored and the last two are only consumed, which leaves the stream
  // at the next item.
  requireBytes(stream, 2 * static_cast<int64_t>(count));
  slot.TriggerCount = std::min<uint16_t>(count, kMaxTriggerFrames);
  for (int j = 1; j <= count; ++j) {
    uint16_t frame = readValue<uint16_t>(stream);
    if (j <= kMaxTriggerFrames) slot.TriggerFrames[j] = frame;
  }
}

// Consumes the same bytes as readTriggerFrames, so a skipped item leaves the stream where a kept
// one would.
void skipTriggerFrames(TStream& stream) {
  uint16_t count = readValue<uint16_t>(stream);
  requireBytes(stream, 2 * static_cast<int64_t>(count));
  stream.Seek(2 * static_cast<int64_t>(count), TSeekOrigin::soCurrent);
}

std::string upperAscii(std::string text) {
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}
}  // namespace

void TPelluxViewer::CloseSlotSound(TMedia& slot) {
  if (!slot.Player) return;  // its player could not be made
  // The player is closed first, so its file is not deleted while it is still open.
  slot.Player->Close();
  // A WAV player has no file; deleting nothing fails quietly.
  if (!slot.Player->FileName.empty()) TPrivateTempDir::RemoveFile(slot.Player->FileName);
}

void TPelluxViewer::ReleaseSlot(TMedia& slot) {
  CloseSlotSound(slot);
  // Assigning an empty slot also destroys the player and clears the old frames and kind.
  slot = TMedia{};
}

std::unique_ptr<TMyMediaPlayer> TPelluxViewer::FilePlayer(const std::string& name, const std::vector<uint8_t>& data) {
  std::string path = Parts().TempDir.WriteFile(name, data.data(), data.size());
  auto player = std::make_unique<TMyMediaPlayer>();
  player->FileName = path;
  try {
    player->Open();
  } catch (...) {
    // No slot holds this path yet, so CloseSlotSound could not remove the file later.
    TPrivateTempDir::RemoveFile(path);
    throw;
  }
  return player;
}

// Layout 1 adds to the slots already in use, while layout 2 replaces them. The stream is rewound
// first because the restore has just written it.
void TPelluxViewer::ExtractPellux(TStream& stream, uint8_t layout) {
  stream.SetPosition(0);
  if (layout == 1) {
    uint8_t extensionLength = readValue<uint8_t>(stream);
    std::vector<uint8_t> extension = readBytes(stream, extensionLength);
    int32_t midiLength = readValue<int32_t>(stream);
    if (midiLength > 0) {
      std::vector<uint8_t> midi = readBytes(stream, midiLength);
      // The MIDI bytes are consumed whatever the extension says, because the wave length follows
      // them.
      bool isMidi = upperAscii(std::string(extension.begin(), extension.end())) == ".MID";
      if (isMidi && MediaCount < kMediaSlots) {
        // The player is made before MediaCount rises, so an exception here leaves no half-filled
        // slot.
        auto player = FilePlayer("bg.mid", midi);
        TMedia& slot = Media[++MediaCount];
        slot.MediaKind = mkMidi;
        // This layout carries no frame list for its MIDI sound, so it is tied to frame 1.
        slot.TriggerFrames[1] = 1;
        slot.TriggerCount = 1;
        slot.Player = std::move(player);
        HasSound = true;
      }
    }
    int32_t waveLength = readValue<int32_t>(stream);
    if (waveLength > 0) {
      std::vector<uint8_t> wave = readBytes(stream, waveLength);
      // The frames come after the sound, so they are read into a spare slot first; a sound without
      // frames then takes up no real one.
      TMedia staged;
      readTriggerFrames(stream, staged);
      if (staged.TriggerCount != 0 && MediaCount < kMediaSlots) {
        TMedia& slot = Media[++MediaCount];
        // The move replaces the whole slot, so kind and player must be set after it.
        slot = std::move(staged);
        slot.MediaKind = mkWave;
        slot.Player = std::make_unique<TMyMediaPlayer>();
        slot.Player->WaveData = std::move(wave);
        slot.Player->Kind = mkWave;
        HasSound = true;
      }
    }
    return;
  }
  if (layout != 2) return;

  // Read before the old slots are released, so an exception on this read leaves the earlier sounds
  // in place.
  uint16_t items = readValue<uint16_t>(stream);
  // A new list replaces the slots of an earlier one: their sounds and files go.
  for (int s = 1; s <= MediaCount; ++s) ReleaseSlot(Media[s]);
  MediaCount = 0;
  for (int i = 0; i < items; ++i) {
    uint8_t kind = readValue<uint8_t>(stream);
    int32_t length = readValue<int32_t>(stream);
    requireBytes(stream, length);
    bool known = kind == mkMidi || kind == mkWave || kind == mkMp3;
    if (!known || MediaCount >= kMediaSlots) {
      // Both the data and the frame list are passed over, or the next item would be read from the
      // wrong place.
      stream.Seek(length, TSeekOrigin::soCurrent);
      skipTriggerFrames(stream);
      continue;
    }
    std::vector<uint8_t> data = readBytes(stream, length);
    // The slot is counted before its player exists. If FilePlayer throws, the slot stays with a
    // null player, which the loops over the slots pass over.
    int s = ++MediaCount;
    TMedia& slot = Media[s];
    slot.MediaKind = kind;
    if (kind == mkWave) {
      slot.Player = std::make_unique<TMyMediaPlayer>();
      slot.Player->WaveData = std::move(data);
      slot.Player->Kind = mkWave;
    } else {
      // The slot number keeps the file names apart, as in "bg3.mid" for slot 3 and "mpeg4.mp3" for
      // slot 4. OnAnimate compares these names to tell whether a sound is already the current one.
      std::string name = (kind == mkMidi ? "bg" : "mpeg") + std::to_string(s) + (kind == mkMidi ? ".mid" : ".mp3");
      slot.MediaName = Parts().TempDir.Path() + name;  // the bare name without a folder
      slot.Player = FilePlayer(name, data);
    }
    readTriggerFrames(stream, slot);
    HasSound = true;
  }
}

}  // namespace pellux
