/*
 * Keeps the scene settings and resolves names as they are set: a resource name must be found in
 * the global set at that moment, and a heap name becomes an index. The render data steps, Draw and
 * PrepareForRender have empty bodies, so loading a node changes nothing here beyond what the base
 * class does.
 */
#include "NuvUI3DScene.h"

#include "NuvMem.h"
#include "NuvResourceSet.h"
#include "NuvTypeRegistry.h"

// Both heaps start from the same lookup on this node's address. Only m_dynamicHeap can change
// afterwards.
NuvUI3DScene::NuvUI3DScene()
    : m_heap(NuvMemGetHeapOfPointerOrCurrent(this)), m_dynamicHeap(NuvMemGetHeapOfPointerOrCurrent(this)) {}

NuvUI3DScene::~NuvUI3DScene() {
    ShutdownRenderData();
}

void NuvUI3DScene::RegisterClass(NuvTypeRegistry* registry) {
    // A repeated call finds the type and returns, so the attributes are not added twice.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using S = NuvUI3DScene;
    NuvLuaClassBinder::Begin<S>(registry, "NuvUINode")
        .AddMethodValue("separate_viewport", &S::GetSeparateViewport, &S::SetSeparateViewport,
                        NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("resource_name", &S::GetResourceName, &S::SetResourceName, NUV_TYPEID_STRING,
                        "string")
        .AddMethodValue("dynamic_heap", &S::GetDynamicHeapName, &S::SetDynamicHeapName, NUV_TYPEID_STRING,
                        "string");
}

void NuvUI3DScene::SetResourceName(NuvString name) {
    // The resource must already be in the global set: a name given before its resource is loaded
    // is dropped, not kept for later.
    const bool found = !name.empty() && NuvResourceSet::FindGlobal(name.c_str()) != nullptr;
    m_resourceName = found ? name : NuvString();
}

NuvResourceBase* NuvUI3DScene::GetResource() const {
    return m_resourceName.empty() ? nullptr : NuvResourceSet::FindGlobal(m_resourceName.c_str());
}

void NuvUI3DScene::SetDynamicHeapName(NuvString name) {
    m_dynamicHeap = NuvMemGetHeapIndexByName(name.c_str());
}

NuvString NuvUI3DScene::GetDynamicHeapName() const {
    // No heap (-1) has no name.
    return m_dynamicHeap < 0 ? NuvString() : NuvString(NuvMemGetHeapName(m_dynamicHeap));
}

void NuvUI3DScene::PostLoad() {
    if (!m_renderData) InitialiseRenderData(m_heap);
    if (!m_resourceName.empty()) UpdateRenderData();
    NuvUINode::PostLoad();
}

void NuvUI3DScene::Draw(NuvUIDrawArguments&) {}

void NuvUI3DScene::PrepareForRender() {}

void NuvUI3DScene::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    const auto* scene = dynamic_cast<const NuvUI3DScene*>(&other);
    if (!scene) return;
    // m_heap is not copied, because it was looked up from this node's own address.
    m_dynamicHeap = scene->m_dynamicHeap;
    m_separateViewport = scene->m_separateViewport;
    // SetResourceName repeats the lookup, so copying a node whose resource has since been unloaded
    // gives an empty name.
    if (!scene->m_resourceName.empty()) SetResourceName(scene->m_resourceName);
}

void NuvUI3DScene::InitialiseRenderData(int) {}

void NuvUI3DScene::UpdateRenderData() {}

void NuvUI3DScene::ShutdownRenderData() {}
