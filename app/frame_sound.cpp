// Sounds started by the frames of the running animation.
#include "app/viewer_form.h"
#include "gif/gif_painter.h"

namespace pellux {

namespace {
void command(TPelluxViewer& viewer, int slot, bool play) {
  TMyMediaPlayer& player = *viewer.Media[slot].Player;
  if (play)
    player.Play();
  else
    player.Stop();
  if (viewer.OnSoundCommand) viewer.OnSoundCommand(slot, play);
}
}  // namespace

void TPelluxViewer::OnAnimate(TThread* sender) {
  auto* painter = dynamic_cast<TGIFPainter*>(sender);
  if (!painter || !HasSound) return;
  const int frame = painter->FrameIndex;
  const int count = MediaCount;  // as it is when the handler starts
  for (int s = 1; s <= count; ++s) {
    TMedia& slot = Media[s];
    if (!slot.Player) continue;  // its player could not be made
    for (int j = 1; j <= slot.TriggerCount; ++j) {
      if (slot.TriggerFrames[j] != frame) continue;
      switch (slot.MediaKind) {
        case mkMidi:
          // A MIDI sound is never restarted by its own frames.
          if (slot.Player->FileName != CurrentMidi) {
            for (int other = 1; other <= count; ++other)
              if (Media[other].MediaKind == mkMidi && Media[other].Player) command(*this, other, false);
            command(*this, s, true);
            CurrentMidi = slot.Player->FileName;
          }
          break;
        case mkWave:
          command(*this, s, true);
          break;
        case mkMp3:
          if (slot.Player->FileName != CurrentMp3) {
            command(*this, s, true);
            CurrentMp3 = slot.Player->FileName;
          }
          break;
        default:
          break;
      }
    }
  }
}

void TPelluxViewer::PlayEverySound() {
  for (int s = 1; s <= MediaCount; ++s)
    if (Media[s].Player) command(*this, s, true);
}

}  // namespace pellux
