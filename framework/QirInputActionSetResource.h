#pragma once
// An input action set file loaded as a resource: a whole-file image whose
// first word is the self-relative offset of a mapping record. While loaded the
// record is held by an action manager and bound for every controller.

#include <cstddef>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class NuvControlActionManager;
struct NuvControlMappingRecord;

class QirInputActionSetResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirInputActionSetResource, NuvResourceBase)

    QirInputActionSetResource(int heap, const char* name, const char* path, NuvControlActionManager* manager,
                              bool autoDelete);
    ~QirInputActionSetResource() override;

    // False for an empty path, an unreadable file or an image whose offsets,
    // counts or texts leave the image (logged).
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    NuvControlActionManager* GetActionManager() const { return m_actionManager; }
    const NuvControlMappingRecord* GetActionSet() const { return m_actionSet; }

    // The mapping record of an image, or null when any offset, count or text
    // of it lies outside the image.
    static const NuvControlMappingRecord* CheckImage(const void* image, size_t size);

private:
    NuvFilePath m_path;
    void* m_image = nullptr;
    const NuvControlMappingRecord* m_actionSet = nullptr;
    NuvControlActionManager* m_actionManager;
};

class QirInputActionSetResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit QirInputActionSetResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}
    const char* GetTypeName() const override { return "QirInputActionSetResourceInstancer"; }
    // Null without name, path or mgr_name. mgr_name "GAME" (exactly) picks the
    // game action manager, anything else the other one.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

    // The application's two action managers (null until input exists).
    static void SetActionManagers(NuvControlActionManager* game, NuvControlActionManager* other);

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

// Registers "QirInputActionSetResource" ("Standard Input Action Set") with the
// central type database and its instancer with the resource factory.
void QirInputActionSetRegisterResourceType(int heap);
