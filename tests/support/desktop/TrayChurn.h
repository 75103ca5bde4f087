// An XEmbed tray that comes and goes many times in a row (dormix_tray_churn).
#pragma once

#include <string>
#include <vector>

namespace dormix::test {

// The command line of a tray whose window takes the selection, announces
// itself and is destroyed at once, `times` times, as fast as the X server lets
// it (for XDisplay::Spawn).
std::vector<std::string> XEmbedTrayChurn(int times);

} // namespace dormix::test
