#pragma once
// Makes goals by the type name of their definition. The game profile owns
// the factory and registers every goal type with it (RegisterGoalInstancers,
// GoalTypes.h); the micro-goals and achievement managers make their goals
// through it.
//
//   QirGoalFactory factory;
//   factory.Register<GoalDash>("Dash");
//   QirGoal* goal = factory.CreateGoal(definition, hub, ownerId);   // caller owns; null for an
//                                                                  // unknown type or no definition

#include <map>
#include <string>

class GameProfile;
class QirEventsManager;
class QirGoal;
struct GoalDefinition;

class QirGoalFactory {
public:
    class GoalInstancer {
    public:
        virtual ~GoalInstancer() = default;
        virtual QirGoal* Create(const GoalDefinition* definition, QirEventsManager* hub,
                                int ownerId) const = 0;
    };
    template <class T>
    class GoalTypeInstancer : public GoalInstancer {
    public:
        QirGoal* Create(const GoalDefinition* definition, QirEventsManager* hub, int ownerId) const override {
            return new T(definition, hub, ownerId);
        }
    };

    QirGoalFactory() = default;
    // Deletes every registered instancer.
    virtual ~QirGoalFactory();
    QirGoalFactory(const QirGoalFactory&) = delete;
    QirGoalFactory& operator=(const QirGoalFactory&) = delete;

    // Takes the instancer; a second one under the same name replaces the first.
    void Register(const char* typeName, GoalInstancer* instancer);
    template <class T>
    void Register(const char* typeName) {
        Register(typeName, new GoalTypeInstancer<T>());
    }

    // A new inactive goal with progress 0, given the factory's profile; null
    // for a null definition or a type name not registered (exact match).
    QirGoal* CreateGoal(const GoalDefinition* definition, QirEventsManager* hub, int ownerId) const;

    void SetProfile(GameProfile* profile) { m_profile = profile; }

private:
    std::map<std::string, GoalInstancer*> m_instancers;
    GameProfile* m_profile = nullptr;
};
