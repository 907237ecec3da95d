#include "ScriptedDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#ifdef TAMSEL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Tests of widgets run with a real QApplication on the offscreen platform, or on the one that
// TAMSEL_TEST_PLATFORM names (the test command runs them once more on a Wayland compositor);
// tests of logic with a QCoreApplication, so that nothing of theirs can reach a widget.
int main(int argc, char** argv) {
    const QByteArray platform = qgetenv("TAMSEL_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    ScriptedDialogs::SetUnaskedReporter([](const char* text) { ADD_FAILURE() << text; });
    const int result = RUN_ALL_TESTS();
    // Qt's Wayland client may wait for ever at its shutdown for its event thread, which is still
    // reading from the compositor; once the tests have spoken, the process ends without it.
#ifdef TAMSEL_TEST_WIDGETS
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
#endif
    return result;
}
