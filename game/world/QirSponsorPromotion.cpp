/*
 * Keeps one borrowed, program-wide source pointer and asks it afresh on each query; the flag
 * itself is not cached here.
 */
#include "QirSponsorPromotion.h"

namespace {
QirSponsorPromotion* s_source = nullptr;
}

QirSponsorPromotion* QirSponsorPromotion::GetSource() {
    return s_source;
}

void QirSponsorPromotion::SetSource(QirSponsorPromotion* source) {
    s_source = source;
}

bool QirSponsorPromotion::IsEnabled() {
    return s_source && s_source->IsSponsorPromotionEnabled();
}
