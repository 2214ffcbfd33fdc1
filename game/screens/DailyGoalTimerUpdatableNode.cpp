/*
 * Shows the daily goal's remaining time on a text node, asking the service anew on each update.
 */
#include "DailyGoalTimerUpdatableNode.h"

#include "DailyGoalService.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "TranslatedFormat.h"

DailyGoalTimerUpdatableNode::DailyGoalTimerUpdatableNode(NuvUINode* node, DailyGoalService* service,
                                                         const char* formatId)
    : QirUIUpdatableNode(node), m_service(service) {
    // Translated once, so a later change of language does not reach a node that already exists.
    NuvTranslationManager::Translate(m_format, nullptr, formatId);
}

NuvString DailyGoalTimerUpdatableNode::GetText() const {
    NuvString left;
    if (!m_service || !m_service->GetRemainingTimeText(left)) {
        // When the service answers false, whatever it wrote to left is shown without the format;
        // the expired text set here covers only a missing service.
        if (!m_service) left = "[ID_COMMUNITY_MENU_EXPIRED]";
        return left;
    }
    return FormatTranslatedText(m_format, {left});
}

void DailyGoalTimerUpdatableNode::Update(const NuvTimeStep&) {
    // A node without text is left alone.
    if (auto* text = dynamic_cast<NuvUITextInterface*>(GetNode())) text->SetText(GetText());
}
