#pragma once
#include <cstdint>
#include <vector>

namespace pellux {

// Refuses an archive whose content the viewer cannot read as a media
// package section (a layout-2 package); returns normally when it can.
void CheckMediaArchive(const std::vector<uint8_t>& archive);

// Refuses a file that is not a SoundFont 2 bank (RIFF form "sfbk").
void CheckSoundFont(const std::vector<uint8_t>& font);

}  // namespace pellux
