/*
 * A fixed answer from the test wins; otherwise offscreen counts as having one.
 */
#include "TestApplication.h"

bool TTestApplication::SystemTrayAvailable() const {
    if (trayAvailable_)
        return *trayAvailable_;
    return platformName() == QStringLiteral("offscreen") || TApplication::SystemTrayAvailable();
}
