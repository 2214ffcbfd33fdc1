#pragma once
// The store's preview built from the game world's pieces: the unicorn of the
// chosen parts (UnicornFactory), a trail model beside it, the animated
// "tron_background" drawn with the preview world's UI camera, the two camera
// files and the effect table.
//
//     GameStorePreview preview;                 // one per process, the application's
//     StoreFlowNode::SetPreview(&preview);      // borrowed by the store node
//
// Every object it makes lives in the world it is given and goes with it.
// A model named by a global model resource (a "<trail>_customisation" entry
// of the customisation sets) is loaded from that resource's file. When a
// camera file is missing the camera keeps a pose that frames the unicorn.

#include "StoreFlowNode.h"

class GameStorePreview : public IStorePreview {
public:
    // Where the unicorn stands, in world units.
    static constexpr float kUnicornX = 0.2f, kUnicornY = -0.5f;

    QirGameObject* CreateBackground(QirGameWorld* world) override;
    QirGameObject* CreateUnicorn(QirGameWorld* world, const CustomisationManager& parts) override;
    QirGameObject* CreateTrail(QirGameWorld* world, const NuvString& modelName) override;
    void DestroyObject(QirGameWorld* world, QirGameObject* object) override;
    void ShowPart(QirGameObject* unicorn, int slot, const NuvString& assetPath) override;
    void SetRenderableVisible(QirGameObject* object, bool visible) override;
    void LoadCameras(QirGameWorld* world, const char* worldCamera, const char* uiCamera) override;
    QirGameObject* SpawnEffect(QirGameWorld* world, int effectId, const float position[3],
                               QirGameObject* followTarget, float followArgument) override;

    // The file a model name stands for: the path of the global model resource
    // of that name, else the name itself.
    static NuvString ResolveModelPath(const NuvString& modelName);
};
