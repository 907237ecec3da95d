#pragma once

#include "WindowLook.h"

#include <gtest/gtest.h>

// Whether the platform gives the keyboard focus to a window it shows: offscreen and a desktop
// do; a compositor without a seat, as the headless one of the test command, never does, and
// there no key reaches a shortcut and no window becomes active. Asked once per test program.
bool WindowsGetFocus();

// For a test whose subject is the keyboard focus, a shortcut or the active window.
#define SKIP_WITHOUT_WINDOW_FOCUS()                                                                \
    if (!WindowsGetFocus())                                                                        \
    GTEST_SKIP() << "the platform gives no window the keyboard focus"

// For a test whose subject is where a window is, or whether it is minimised: a desktop that
// does not say (Wayland) leaves nothing to check.
#define SKIP_WITHOUT_WINDOW_PLACES()                                                               \
    if (!WindowPlacesKnown())                                                                      \
    GTEST_SKIP() << "the desktop does not say where a window is"
