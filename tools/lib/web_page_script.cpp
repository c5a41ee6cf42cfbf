#include "tools/lib/web_page_script.h"

#include <algorithm>

namespace pellux {

namespace {
struct Pass {
  int from = 0, to = 0;  // painted frames [from, to)
};

// A pass begins where the frame index does not go on rising.
std::vector<Pass> passesOf(const std::vector<int>& frameIndexes) {
  std::vector<Pass> passes;
  for (int s = 0; s < int(frameIndexes.size()); ++s) {
    if (s == 0 || frameIndexes[s] <= frameIndexes[s - 1]) {
      if (!passes.empty()) passes.back().to = s;
      passes.push_back({s, s});
    }
  }
  if (!passes.empty()) passes.back().to = int(frameIndexes.size());
  return passes;
}

std::vector<TWebPageCue> cuesOf(const std::vector<TWebPageCue>& all, const Pass& pass) {
  std::vector<TWebPageCue> cues;
  for (const TWebPageCue& cue : all)
    if (cue.sequence >= pass.from && cue.sequence < pass.to) cues.push_back({cue.sequence - pass.from, cue.slot, cue.play});
  return cues;
}

bool samePass(const std::vector<int>& frameIndexes, const std::vector<TWebPageCue>& cues, const Pass& a, const Pass& b) {
  return a.to - a.from == b.to - b.from &&
         std::equal(frameIndexes.begin() + a.from, frameIndexes.begin() + a.to, frameIndexes.begin() + b.from) &&
         cuesOf(cues, a) == cuesOf(cues, b);
}
}  // namespace

TWebPageSoundScript SettleSoundScript(const std::vector<int>& frameIndexes,
                                      const std::vector<timeline::SoundCommand>& commands, int passesPlayed) {
  std::vector<TWebPageCue> cues;
  for (const timeline::SoundCommand& command : commands) cues.push_back({command.sequence, command.slot, command.play});
  TWebPageSoundScript script;
  const std::vector<Pass> passes = passesOf(frameIndexes);
  // Fewer passes than asked: the picture's own loop count ended it, and
  // the page ends there too.
  if (int(passes.size()) < passesPlayed || passes.size() < 2) {
    script.opening = cues;
    return script;
  }
  size_t steady = passes.size() - 1;
  script.settled = false;
  for (size_t k = 1; k + 1 < passes.size(); ++k) {
    if (samePass(frameIndexes, cues, passes[k], passes[k + 1])) {
      steady = k;
      script.settled = true;
      break;
    }
  }
  const Pass& pass = passes[steady];
  for (const TWebPageCue& cue : cues)
    if (cue.sequence < pass.from) script.opening.push_back(cue);
  script.steadyFrom = pass.from;
  script.steadyLength = pass.to - pass.from;
  script.steady = cuesOf(cues, pass);
  return script;
}

}  // namespace pellux
