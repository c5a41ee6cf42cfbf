#pragma once
// The sound commands a web page replays: what the viewer's own frame
// handler did on the timeline, keyed by painted frame. The page loops for
// ever where the picture does, so the timeline plays a few passes and the
// commands are kept as an opening and the steady pass that then repeats.
#include <vector>

#include "tools/lib/presentation_timeline.h"

namespace pellux {

struct TWebPageCue {
  int sequence = -1;  // painted frame; -1: at once (a still picture's)
  int slot = 0;       // the viewer's slot, from 1
  bool play = false;
  bool operator==(const TWebPageCue&) const = default;
};

struct TWebPageSoundScript {
  std::vector<TWebPageCue> opening;  // in order, by absolute sequence
  // From painted frame steadyFrom on, every steadyLength frames repeat
  // `steady` (sequences relative to the pass's first frame); steadyFrom -1:
  // the animation ends and `opening` is all.
  int steadyFrom = -1;
  int steadyLength = 0;
  std::vector<TWebPageCue> steady;
  bool settled = true;  // false: no two passes agreed; the last one repeats
};

// The passes the timeline plays for a script: the first, the steady one,
// one to see that it repeats, and room for a pattern that settles later.
inline constexpr int kScriptPasses = 5;

// `frameIndexes`: each painted frame's index in the picture, in painted
// order, of a timeline that played at most `passesPlayed` passes.
TWebPageSoundScript SettleSoundScript(const std::vector<int>& frameIndexes,
                                      const std::vector<timeline::SoundCommand>& commands, int passesPlayed);

}  // namespace pellux
