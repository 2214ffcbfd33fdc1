#pragma once
// Marks a platform object: its piece and the world positions of the piece's
// left and right bound locators, taken from the object's position when the
// component is made. The course sets caveEntrance on pieces the unicorn may
// dash through.
//
//     auto* terrain = QirCreateComponent<TerrainComponent>(platform, definition);

#include "NuvMath.h"
#include "QirGameObject.h"

class PlatformDefinition;

class TerrainComponent : public QirGameObjectComponent {
    NUV_RUNTIME_TYPE(TerrainComponent, QirGameObjectComponent)
public:
    // definition is borrowed (the course owns its pieces) and must not be null.
    TerrainComponent(QirGameObject* owner, const PlatformDefinition* definition);

    void Release() override { QirReturnToPool(this, m_owner); }

    QirGameObject* m_owner;
    const PlatformDefinition* m_definition;
    NuvVector3 m_leftPoint;
    NuvVector3 m_rightPoint;
    bool m_caveEntrance = false;
};
