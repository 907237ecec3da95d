/*
 * Shows a small probe window once, waits up to a second for activation and caches the answer.
 */
#include "WindowFocus.h"

#include <QTest>
#include <QWidget>

bool WindowsGetFocus() {
    static const bool focus = [] {
        QWidget probe;
        probe.resize(40, 40);
        probe.show();
        probe.activateWindow();
        return QTest::qWaitFor([&] { return probe.isActiveWindow(); }, 1000);
    }();
    return focus;
}
