#pragma once

#include <QRect>

// Positions and sizes of the design are in twips: 15 twips make one device-independent pixel.
constexpr int TwipsPerPixel = 15;

int twipsToPixels(int twips);
QRect twipsRect(int left, int top, int width, int height);
