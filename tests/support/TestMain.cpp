#include "ScriptedDialogs.h"

#include <gtest/gtest.h>
#ifdef TAMSEL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Tests of widgets run with a real QApplication on the offscreen platform; tests of logic with
// a QCoreApplication, so that nothing of theirs can reach a widget.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    ScriptedDialogs::SetUnaskedReporter([](const char* text) { ADD_FAILURE() << text; });
    return RUN_ALL_TESTS();
}
