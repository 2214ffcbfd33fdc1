#pragma once
// A node that stands for a three-dimensional scene inside a UI tree: the name
// of the resource to show, the heap for the scene's run-time data and whether
// the scene gets a viewport of its own. It carries these settings only: it
// draws nothing, and lays out, selects and takes input like a plain node, so
// its children draw and behave as anywhere else.
//
//     <NuvUI3DScene><name>preview</name><resource_name>unicorn_model</resource_name>
//         <dynamic_heap>ui</dynamic_heap><separate_viewport>true</separate_viewport>
//     </NuvUI3DScene>
//
// The resource is kept by name and looked up in the global resource set when
// asked for, so the node never holds a resource that its set unloaded.

#include <cstdint>

#include "NuvUINode.h"

class NuvResourceBase;

class NuvUI3DScene : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUI3DScene, NuvUINode)
public:
    NuvUI3DScene();
    ~NuvUI3DScene() override;

    // Registers the class and its attributes (after NuvUINode).
    static void RegisterClass(NuvTypeRegistry* registry);

    bool GetSeparateViewport() const { return m_separateViewport; }
    void SetSeparateViewport(bool on) { m_separateViewport = on; }
    // A resource of any kind in the global resource set; an empty or unknown
    // name leaves the node without one (and reads back "").
    void SetResourceName(NuvString name);
    NuvString GetResourceName() const { return m_resourceName; }
    // The named resource while its set holds it, else null.
    NuvResourceBase* GetResource() const;
    // The heap of that name; an unknown name stores -1.
    void SetDynamicHeapName(NuvString name);
    NuvString GetDynamicHeapName() const;
    int GetDynamicHeap() const { return m_dynamicHeap; }
    int GetHeap() const { return m_heap; }

    // ---- node ------------------------------------------------------------------
    void PostLoad() override;
    // Nothing is drawn and no render data is prepared.
    void Draw(NuvUIDrawArguments& arguments) override;
    void PrepareForRender() override;
    void CopyFrom(const NuvUINode& other) override;

private:
    // The scene's render data: none in this system.
    void InitialiseRenderData(int heap);
    void UpdateRenderData();
    void ShutdownRenderData();

    int m_heap;
    int m_dynamicHeap;
    NuvString m_resourceName;
    void* m_renderData = nullptr;  // never made
    bool m_separateViewport = false;
};
