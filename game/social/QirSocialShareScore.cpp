#include "QirSocialShareScore.h"

#include "NuvTranslationManager.h"

NuvString QirSocialShareScore::GetScreenshotShareText(int channel) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr,
                                     channel == 1   ? "[ID_TWITTER_SCREENSHOT_MSG]"
                                     : channel == 0 ? "[ID_FACEBOOK_SCREENSHOT_MSG]"
                                                    : "");
    return text;
}
