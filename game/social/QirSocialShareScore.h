#pragma once
// Shares of scores, rank-ups and brags to Facebook and Twitter from the
// results and rank-up screens, and the texts of the screenshot share.

#include "NuvString.h"

class QirSocialShareScore {
public:
    // The screenshot share's text for channel 0 (Facebook and every channel
    // but Twitter) or 1 (Twitter); any other channel: the translation of "".
    static NuvString GetScreenshotShareText(int channel);
};
