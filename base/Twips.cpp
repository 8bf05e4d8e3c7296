/*
 * Converts design twips to whole pixels by rounding to nearest; rectangles convert each field
 * separately.
 */
#include "base/Twips.h"

#include <cmath>

int twipsToPixels(int twips)
{
    // For example, 22 twips gives 1.47, which rounds to 1 pixel, and -8 gives -0.53, which rounds
    // to -1.
    return static_cast<int>(std::lround(static_cast<double>(twips) / TwipsPerPixel));
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}
