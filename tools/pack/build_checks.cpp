#include "tools/pack/build_checks.h"

// The archive reader arrives with the media package support; until then an
// archive section is taken as it is.
void CheckMediaArchive(const std::vector<uint8_t>&) {}
