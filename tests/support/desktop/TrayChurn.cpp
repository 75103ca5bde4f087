/*
 * Gives the churn helper's command line: program path, then count.
 */
#include "TrayChurn.h"

namespace dormix::test {

std::vector<std::string> XEmbedTrayChurn(int times) {
    return {DORMIX_TRAY_CHURN, std::to_string(times)};
}

} // namespace dormix::test
