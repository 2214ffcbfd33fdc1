#pragma once
// Tells observers of a fixture or joint when Box2D destroys it implicitly,
// with its body. Nothing in the game watches fixtures or joints today; an
// entry left without observers is dropped when its notice comes.

#include <box2d/box2d.h>

#include <map>
#include <vector>

class QirBox2DDestructionObserver {
public:
    virtual ~QirBox2DDestructionObserver() = default;
    virtual void OnFixtureDestroyed(b2Fixture*) {}
    virtual void OnJointDestroyed(b2Joint*) {}
};

class QirBox2DDestructionListener : public b2DestructionListener {
public:
    QirBox2DDestructionListener() = default;
    ~QirBox2DDestructionListener() override = default;

    void Watch(b2Fixture* fixture, QirBox2DDestructionObserver* observer);
    void Watch(b2Joint* joint, QirBox2DDestructionObserver* observer);
    // Takes the observer off every entry (entries stay until their notice).
    void Unwatch(QirBox2DDestructionObserver* observer);

    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

private:
    std::map<b2Fixture*, std::vector<QirBox2DDestructionObserver*>> m_fixtures;
    std::map<b2Joint*, std::vector<QirBox2DDestructionObserver*>> m_joints;
};
