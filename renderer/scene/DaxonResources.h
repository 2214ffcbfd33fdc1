#pragma once
// Engine resources over the renderer's model containers and animation data,
// so resource sets can declare them and reference counting loads them on
// first use and unloads them on last release.
//
//     NuvResourceBase* r = NuvResourceSet::FindGlobal("models/crate.gry");
//     if (!r) r = new DaxonModelResource(heap, "models/crate.gry", "models/crate.gry", true);
//     r->AddReference();    // loads the container

#include "NuvResourceBase.h"
#include "NuvString.h"

class GryAnimData;
class GryContainer;
class NuvTypeRegistry;

class DaxonModelResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(DaxonModelResource, NuvResourceBase)

    DaxonModelResource(int heap, const char* name, const char* path, bool autoDelete);
    ~DaxonModelResource() override;

    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    const NuvString& GetPath() const { return m_path; }
    GryContainer* GetContainer() const { return m_container; }

    // Type record, central type description and the resource-set instancer;
    // a null registry does nothing.
    static void RegisterResourceType(NuvTypeRegistry* registry);

private:
    NuvString m_path;
    GryContainer* m_container = nullptr;
};

class DaxonAnimationDataResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(DaxonAnimationDataResource, NuvResourceBase)

    DaxonAnimationDataResource(int heap, const char* name, const char* path, bool autoDelete);
    ~DaxonAnimationDataResource() override;

    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    const NuvString& GetPath() const { return m_path; }
    GryAnimData* GetData() const { return m_data; }

    static void RegisterResourceType(NuvTypeRegistry* registry);

private:
    NuvString m_path;
    GryAnimData* m_data = nullptr;
};

// "name" and "path" are required; "low_spec" replaces the path at quality
// level 0 when it is not empty; "auto_delete" defaults to false.
class DaxonModelResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit DaxonModelResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}
    const char* GetTypeName() const override { return "DaxonModelResourceInstancer"; }
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

class DaxonAnimationDataResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit DaxonAnimationDataResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}
    const char* GetTypeName() const override { return "AnimationDataResource"; }
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};
