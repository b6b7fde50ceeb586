#include <gtest/gtest.h>

#include "TApplication.h"

// The suites run inside the program's own application object, so an exception that leaves an
// event handler meets the program's error report.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifndef Q_OS_WIN
    // Windows builds carry only the windows platform plugin, so they always run on the desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
