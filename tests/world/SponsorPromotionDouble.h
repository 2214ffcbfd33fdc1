// A sponsor-promotion source that tests switch by hand; registered while it
// lives.
#pragma once

#include "QirSponsorPromotion.h"

namespace zovtest {

class SponsorPromotionDouble : public QirSponsorPromotion {
public:
    SponsorPromotionDouble() { SetSource(this); }
    ~SponsorPromotionDouble() override { SetSource(nullptr); }

    bool IsSponsorPromotionEnabled() const override { return m_enabled; }
    void Set(bool enabled) {
        m_enabled = enabled;
        SponsorPromotionChanged.Fire(enabled);
    }

private:
    bool m_enabled = false;
};

}  // namespace zovtest
