#pragma once

#include "view/VOK_Distribution.h"

// What the plot's distribution band keeps between passes (VOK_KelViewDistribution.cpp).
struct VOK_DistributionBand
{
    static constexpr float Height = 48.0f; // points, above the bottom strip

    bool on = false;
    bool dirty = true; // the bins are counted again before the next pass that draws them
    VOK_Distribution::Bins bins;
    qint64 maxCount = 0;
    int hovered = -1;     // the bin under the pointer, -1 for none
    bool pressed = false; // the left button went down in the band
    bool dragging = false;
    double fromX = 0, toX = 0; // plot x of the press and of the pointer since
};
