/*
 * Keeps a goal's count and its completed, active and blocked flags, and builds its texts. Game
 * events reach AddProgress or SetProgress; at the target these call Complete, which stops the
 * listening, and then OnCompleted, which notifies. Subscribe and Unsubscribe are virtual and run
 * only when the active flag changes, so they stay paired.
 */
#include "QirGoal.h"

#include "GoalDefinition.h"
#include "NuvLog.h"
#include "NuvTranslationManager.h"
#include "QirEventsManager.h"
#include "QirLocaliseCurrency.h"
#include "TranslatedFormat.h"

QirGoal::QirGoal(const GoalDefinition* definition, QirEventsManager* hub, int ownerId)
    : m_ownerId(ownerId), m_definition(definition), m_hub(hub) {}

QirGoal::~QirGoal() {
    // The type's listeners cannot be removed from here (its part is gone).
    if (m_active)
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "QirGoal: goal '%s' deleted while listening",
               m_definition ? m_definition->id.c_str() : "");
}

int QirGoal::GetTargetValue() const {
    return m_definition ? m_definition->targetValue : 0;
}

NuvString QirGoal::TranslateKey(const char* suffix) const {
    NuvString id;
    NuvString::Format(id, "[ID_%s%s]", m_definition ? m_definition->textKey.c_str() : "", suffix);
    NuvString out;
    NuvTranslationManager::Translate(out, nullptr, id);
    return out;
}

NuvString QirGoal::GetTitle() const {
    return TranslateKey("_TITLE");
}

NuvString QirGoal::GetTargetTitle() const {
    return FormatTranslatedText(GetTitle(), {QirLocaliseCurrency(GetTargetValue())});
}

NuvString QirGoal::GetShortTitle() const {
    return TranslateKey("_SHORT");
}

NuvString QirGoal::GetProgressDescription() const {
    return TranslateKey("_PROGRESS_DESCRIPTION");
}

void QirGoal::SetActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    if (active)
        Subscribe();
    else
        Unsubscribe();
}

void QirGoal::AddProgress(int amount) {
    if (m_completed || m_blocked) return;
    // The count may pass the target and is kept as it is: 8 plus 3 against a target of 10
    // completes with 11.
    m_progress += amount;
    if (m_progress >= GetTargetValue()) {
        Complete();
        OnCompleted();
    }
}

void QirGoal::SetProgress(int value, bool restoring) {
    m_progress = value;
    if (m_progress < GetTargetValue()) return;
    if (restoring) {
        // Named with its class to bypass the override: a micro-goal's Complete would fire
        // MicroGoalCompleted for a goal that is only being reloaded.
        QirGoal::Complete();
        return;
    }
    Complete();
    OnCompleted();
}

void QirGoal::Complete() {
    m_completed = true;
    if (m_active) {
        // Clearing the flag here makes a later SetActive(false) do nothing, so the listeners are
        // not removed twice.
        m_active = false;
        Unsubscribe();
    }
}

// ---------------------------------------------------------------------------
// Micro-goals

NuvString QirMicroGoal::GetProgressDescription() const {
    const int target = GetTargetValue();
    if (m_completed) return FormatTranslatedText(TranslateKey("_DESCRIPTION"), {target});
    // With a target of 50 and a count of 20, the text receives 50 and 30.
    return FormatTranslatedText(TranslateKey("_PROGRESS_DESCRIPTION"), {target, target - m_progress});
}

void QirMicroGoal::Complete() {
    // The base runs first, so handlers of the event find the goal completed and no longer
    // listening.
    QirGoal::Complete();
    if (m_hub) m_hub->MicroGoalCompleted.Fire(m_ownerId);
}

void QirMicroGoal::OnCompleted() {
    if (m_hub) m_hub->GoalCompleted.Fire(this);
}

// Subscribe and Unsubscribe both choose by this result, so the listener removed is the one that
// was added. The scope must match exactly; other text means the count is never reset.
int QirMicroGoal::ScopeListener() const {
    if (!m_definition) return 0;
    if (m_definition->scope == "SinglePlay") return 1;
    if (m_definition->scope == "SingleWish") return 2;
    return 0;
}

void QirMicroGoal::Subscribe() {
    if (!m_hub) return;
    switch (ScopeListener()) {
        case 1:
            m_hub->RunStarted.AddMethod(this, &QirMicroGoal::OnScopeReset);
            break;
        case 2:
            // The hub's WishEnded fires as the play of each wish begins.
            m_hub->WishEnded.AddMethod(this, &QirMicroGoal::OnWishScopeReset);
            break;
        default:
            break;
    }
}

void QirMicroGoal::Unsubscribe() {
    if (!m_hub) return;
    switch (ScopeListener()) {
        case 1:
            m_hub->RunStarted.RemoveMethod(this, &QirMicroGoal::OnScopeReset);
            break;
        case 2:
            m_hub->WishEnded.RemoveMethod(this, &QirMicroGoal::OnWishScopeReset);
            break;
        default:
            break;
    }
}

void QirMicroGoal::OnScopeReset() {
    // For a target above 0 this only clears the count. A goal that completed while active has left
    // the event and keeps its count.
    SetProgress(0, false);
}

void QirMicroGoal::OnWishScopeReset(int) {
    SetProgress(0, false);
}
