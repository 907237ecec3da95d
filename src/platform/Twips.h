#pragma once

#include <cmath>

// The windows' places and sizes are designed in twips (1/1440 inch): 15 twips a pixel at 96 dpi.

inline int TwipsToPixels(double twips, double dpi = 96.0) {
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

inline double PixelsToTwips(int pixels, double dpi = 96.0) {
    return pixels * 1440.0 / dpi;
}

// A designed length in logical pixels.
inline int Px(double twips) {
    return TwipsToPixels(twips);
}
