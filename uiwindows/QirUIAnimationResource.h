#pragma once
// A UI animation library file (object XML whose root is a
// NuvUIAnimationLibrary) loaded as a resource: while loaded the library is
// held here and registered with the window system's animation manager.
//
//     name=menu_animations|path=fs:ui/menu_animations.xml

#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class NuvTypeRegistry;
class NuvUIAnimationLibrary;
class NuvUIAnimationManager;

class QirUIAnimationResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirUIAnimationResource, NuvResourceBase)

    // manager (may be null) and registry are borrowed.
    QirUIAnimationResource(int heap, const char* name, const char* path, bool autoDelete,
                           NuvUIAnimationManager* manager, NuvTypeRegistry* registry);
    ~QirUIAnimationResource() override;

    // False (logged) when the file cannot be read or its root object is not
    // an animation library.
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    NuvUIAnimationLibrary* GetLibrary() const { return m_library; }
    // The library's file.
    const NuvFilePath& GetPath() const { return m_path; }

private:
    NuvFilePath m_path;
    NuvUIAnimationLibrary* m_library = nullptr;
    NuvUIAnimationManager* m_manager;
    NuvTypeRegistry* m_registry;
};

class QirUIAnimationResourceInstancer : public NuvResourceInstancerBase {
public:
    // registry: the type registry libraries are read with (borrowed).
    QirUIAnimationResourceInstancer(int heap, NuvTypeRegistry* registry)
        : NuvResourceInstancerBase(heap), m_registry(registry) {}
    const char* GetTypeName() const override { return "QirUIAnimationResource"; }
    // Null without name or path. The manager is the window system's at this
    // moment.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }

private:
    NuvTypeRegistry* m_registry;
};

// Registers "QirUIAnimationResource" ("UI Animation Resource") with the
// central type database and its instancer with the resource factory.
void QirUIAnimationRegisterResourceType(int heap, NuvTypeRegistry* registry);
