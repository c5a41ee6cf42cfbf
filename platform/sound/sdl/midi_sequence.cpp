#include "platform/sound/sdl/midi_sequence.h"

#include <algorithm>
#include <cstring>

#include "platform/sound/sdl/sdl_sound.h"

namespace pellux {

namespace platform_sound {

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Le32(const uint8_t* p) {
  return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// An event of one track before timing: its tick and what it is.
struct TrackEvent {
  uint64_t tick;
  uint32_t order;  // position in the merged input, keeps ties stable
  uint8_t status;  // channel status, 0xF0 sysex, 0xFF tempo, 0 other meta
  uint8_t data1, data2;
  uint32_t tempo;  // microseconds per quarter note, for 0xFF
  uint32_t sysexOffset, sysexLength;
};

class TTrackReader {
public:
  TTrackReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool Done() const { return at_ >= n_; }
  bool Byte(uint8_t& b) {
    if (at_ >= n_) return false;
    b = p_[at_++];
    return true;
  }
  bool Number(uint32_t& value) {  // variable-length quantity, at most 4 bytes
    value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(b)) return false;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Skip(uint32_t count, const uint8_t*& start) {
    if (count > n_ - at_) return false;
    start = p_ + at_;
    at_ += count;
    return true;
  }

private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

bool ReadTrack(const uint8_t* p, size_t n, std::vector<TrackEvent>& events, std::vector<uint8_t>& sysex,
               uint32_t& order) {
  TTrackReader r(p, n);
  uint64_t tick = 0;
  uint8_t running = 0;
  while (!r.Done()) {
    uint32_t delta;
    if (!r.Number(delta)) return false;
    tick += delta;
    uint8_t status;
    if (!r.Byte(status)) return false;
    TrackEvent e{tick, order++, 0, 0, 0, 0, 0, 0};
    if (status == 0xFF) {
      uint8_t type;
      uint32_t length;
      const uint8_t* body;
      if (!r.Byte(type) || !r.Number(length) || !r.Skip(length, body)) return false;
      if (type == 0x51 && length == 3) {
        e.status = 0xFF;
        e.tempo = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
        if (e.tempo == 0) e.tempo = 1;
      }
      events.push_back(e);
      if (type == 0x2F) return true;  // end of track: bytes after it are ignored
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length;
      const uint8_t* body;
      if (!r.Number(length) || !r.Skip(length, body)) return false;
      running = 0;
      if (status == 0xF0) {
        uint32_t bodyLength = length;
        if (bodyLength > 0 && body[bodyLength - 1] == 0xF7) --bodyLength;
        e.status = 0xF0;
        e.sysexOffset = static_cast<uint32_t>(sysex.size());
        e.sysexLength = bodyLength;
        sysex.insert(sysex.end(), body, body + bodyLength);
      }
      events.push_back(e);
      continue;
    }
    uint8_t first;
    if (status & 0x80) {
      if (status >= 0xF0) return false;  // system common messages do not belong in a file
      running = status;
      if (!r.Byte(first)) return false;
    } else {
      if (!running) return false;
      first = status;
      status = running;
    }
    uint8_t second = 0;
    uint8_t kind = status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0 && !r.Byte(second)) return false;
    e.status = status;
    e.data1 = first & 0x7F;
    e.data2 = second & 0x7F;
    events.push_back(e);
  }
  return true;
}

// The standard MIDI file inside a RIFF "RMID" form, or the bytes themselves.
void UnwrapRiff(const uint8_t*& data, size_t& size) {
  // If no "data" chunk turns up, data still points at "RIFF" and the caller's header check rejects
  // it.
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "RMID", 4) != 0) return;
  size_t at = 12;
  while (size - at >= 8) {
    uint64_t length = Le32(data + at + 4);
    if (std::memcmp(data + at, "data", 4) == 0) {
      data += at + 8;
      size = static_cast<size_t>(std::min<uint64_t>(length, size - at - 8));
      return;
    }
    // Chunks are padded to even length: at 12 with length 5, the next one starts at 12 + 8 + 5 + 1
    // = 26.
    uint64_t next = at + 8 + length + (length & 1);
    if (next > size) break;
    at = static_cast<size_t>(next);
  }
}

}  // namespace

// A failure can leave sysex bytes in `out`, so its contents count only with srOk.
uint32_t ReadMidiSequence(const uint8_t* data, size_t size, int sampleRate, MidiSequence& out) {
  out = MidiSequence{};
  if (size == 0) return srEmptyFile;
  UnwrapRiff(data, size);
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return srNotMidi;
  uint64_t headerLength = Be32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return srDamagedMidi;
  uint16_t format = Be16(data + 8);
  uint16_t trackCount = Be16(data + 10);
  uint16_t division = Be16(data + 12);
  if (format > 2 || division == 0) return srDamagedMidi;

  std::vector<TrackEvent> events;
  uint32_t order = 0;
  uint64_t at = 8 + headerLength;
  unsigned tracksRead = 0;
  while (tracksRead < trackCount) {
    // at never exceeds size, here or after the step below, so the subtraction cannot wrap. Chunks
    // other than MTrk are stepped over without counting as tracks.
    if (size - at < 8) return srDamagedMidi;  // a track announced by the header is missing
    uint64_t length = Be32(data + at + 4);
    if (length > size - at - 8) return srDamagedMidi;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      if (!ReadTrack(data + at + 8, static_cast<size_t>(length), events, out.sysex, order)) return srDamagedMidi;
      ++tracksRead;
    }
    at += 8 + length;
  }

  // Stability matters: a program change written before a note on the same tick must stay before
  // it.
  std::stable_sort(events.begin(), events.end(),
                   [](const TrackEvent& a, const TrackEvent& b) { return a.tick < b.tick; });

  // Ticks to seconds: by tempo for metrical time, by frame rate for SMPTE time.
  double secondsPerTickAtTempo;  // multiplied by the tempo in microseconds
  bool smpte = (division & 0x8000) != 0;
  if (smpte) {
    // The high byte holds the negated frame rate: 0xE728 gives 25 frames of 40 ticks, or 1 ms per
    // tick.
    int fps = -static_cast<int8_t>(division >> 8);
    int ticksPerFrame = division & 0xFF;
    if (fps <= 0 || ticksPerFrame == 0) return srDamagedMidi;
    double rate = fps == 29 ? 29.97 : fps;
    secondsPerTickAtTempo = 1.0 / (rate * ticksPerFrame);
  } else {
    secondsPerTickAtTempo = 1e-6 / division;
  }
  // SMPTE ticks have a fixed length, so the factor is 1. Otherwise 500000 applies until the first
  // tempo event: with division 480, 480 ticks last 0.5 s.
  double tempo = smpte ? 1.0 : 500000.0;
  double seconds = 0;
  uint64_t lastTick = 0;
  out.events.reserve(events.size());
  for (const TrackEvent& e : events) {
    // The gap before an event runs at the old tempo, so tempo may change only after this line.
    seconds += static_cast<double>(e.tick - lastTick) * tempo * secondsPerTickAtTempo;
    lastTick = e.tick;
    // A file cannot make the clock overflow: times are capped at about a year.
    seconds = std::min(seconds, 3.0e7);
    // Rounding the running total, not each gap, keeps rounding errors from adding up.
    uint64_t frame = static_cast<uint64_t>(seconds * sampleRate + 0.5);
    // Taken before the filter below, so a late end-of-track event prolongs the sequence.
    out.endFrame = std::max(out.endFrame, frame);
    if (e.status == 0xFF) {
      if (!smpte) tempo = e.tempo;
    } else if (e.status != 0) {
      out.events.push_back(MidiEvent{frame, e.status, e.data1, e.data2, e.sysexOffset, e.sysexLength});
    }
  }
  return srOk;
}

}  // namespace platform_sound

}  // namespace pellux
