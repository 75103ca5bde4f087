// Widget tests run on the offscreen platform (unless QT_QPA_PLATFORM says
// otherwise), inside the program's own application object: its event
// dispatch shows escaping exceptions in the standard exception box; the
// notification area is the test's (TTestApplication).
#include "TestApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TTestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
