#include "ScriptedDialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test binary runs with a real QApplication on the offscreen platform, so widget tests
// and logic tests share one start-up.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ScriptedDialogs::SetUnaskedReporter([](const char* text) { ADD_FAILURE() << text; });
    return RUN_ALL_TESTS();
}
