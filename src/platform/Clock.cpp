/*
 * Reads the system's local date and time at each call.
 */
#include "Clock.h"

QDateTime SystemClock::Now() const {
    return QDateTime::currentDateTime();
}
