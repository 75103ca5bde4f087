// Widget tests run on the offscreen platform (unless QT_QPA_PLATFORM says
// otherwise), inside the program's own application object: its event
// dispatch shows escaping exceptions in the standard exception box.
#include "Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
