#pragma once
// The sponsor-promotion flag as the game world sees it: while it is on,
// fairies show their sponsor look. The advertising manager owns the flag and
// registers itself as the application's source; without a source the flag
// reads false.
//
//     QirSponsorPromotion::SetSource(&advertisingManager);   // at start-up
//     bool on = QirSponsorPromotion::IsEnabled();

#include "NuvEvent.h"

class QirSponsorPromotion {
public:
    virtual ~QirSponsorPromotion() = default;

    virtual bool IsSponsorPromotionEnabled() const = 0;

    // Fired by the source with the new value whenever the flag changes.
    NuvEvent<bool> SponsorPromotionChanged;

    // The registered source, or null. Registering replaces the earlier one;
    // a source that goes away registers null first.
    static QirSponsorPromotion* GetSource();
    static void SetSource(QirSponsorPromotion* source);
    // The source's flag; false without a source.
    static bool IsEnabled();
};
