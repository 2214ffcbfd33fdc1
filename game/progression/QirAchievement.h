#pragma once
// A goal that stays with the player for good: it counts over all games until
// it reaches its target, and its progress is reported to the player services
// as a fraction. Every SetProgress is announced on the achievement manager's
// progress event; a completion by counting fires the hub's
// AchievementCompleted.

#include "NuvEvent.h"
#include "QirGoal.h"

struct AchievementDefinition;

class QirAchievement : public QirGoal {
    NUV_RUNTIME_TYPE(QirAchievement, QirGoal)
public:
    using QirGoal::QirGoal;

    void SetProgress(int value, bool restoring) override;
    void Complete() override { QirGoal::Complete(); }
    void OnCompleted() override;

    // The achievement's record (borrowed from the achievements resource).
    void SetDefinition(const AchievementDefinition* definition) { m_achievementDefinition = definition; }
    const AchievementDefinition* GetAchievementDefinition() const { return m_achievementDefinition; }
    // The identifier reported to the player services; empty without a record.
    NuvString GetGameCenterId() const;
    // Where SetProgress is announced (the manager's event); may be null.
    void SetProgressEvent(NuvEvent<QirAchievement*>* event) { m_progressEvent = event; }

private:
    const AchievementDefinition* m_achievementDefinition = nullptr;
    NuvEvent<QirAchievement*>* m_progressEvent = nullptr;
};
