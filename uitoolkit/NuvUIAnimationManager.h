#pragma once
// Plays UI animations (EVDS containers) on UI nodes: each playing animation
// advances an EVDS cursor and writes its graphs and paths into the nodes'
// reflected attributes through bindings chosen by attribute type. Element
// names are "child path,attribute,component" (an empty child path is the
// animated node). Events of type "end"/"begin" finish an animation,
// "loop"/"loopback" jump back to their "time" property, "string_property"
// sets an attribute from text, and the rest go to the event handler.
//
//     NuvUIAnimationManager animations(2, registry, uiManager);
//     animations.AddLibrary(library);                       // borrowed
//     animations.PlayAnimation(node, "fade_in", true);
//     animations.Update(step);                              // once per frame
//
// Instances hold their nodes by handle: an animation whose node is gone is
// dropped at the next update, and removing a node from the UI manager stops
// its animations at once, without any report. Main thread only.

#include <cstdint>

#include "NuvEVDSInstance.h"
#include "NuvFactory.h"
#include "NuvString.h"
#include "NuvVector.h"

class INuvUIAnimationEventHandler;
class INuvUIAnimationPropertyBinding;
class NuvEVDSContainer;
class NuvHandleManager;
class NuvTypeRegistry;
class NuvUIAnimationInstance;
class NuvUIAnimationLibrary;
class NuvUIManager;
class NuvUINode;
struct NuvTimeStep;

class NuvUIAnimationManager : public NuvEVDSListener {
public:
    using BindingFactory = NuvFactory<INuvUIAnimationPropertyBinding, 32>;
    static constexpr int kHandleIndexBits = 12;
    static constexpr int kHandleSerialBits = 15;

    // types and uiManager are borrowed; uiManager may be null.
    NuvUIAnimationManager(int heap, NuvTypeRegistry* types, NuvUIManager* uiManager);
    ~NuvUIAnimationManager() override;
    NuvUIAnimationManager(const NuvUIAnimationManager&) = delete;
    NuvUIAnimationManager& operator=(const NuvUIAnimationManager&) = delete;

    // Libraries are borrowed; searched in the order added.
    void AddLibrary(NuvUIAnimationLibrary* library);
    // Stops every animation playing a container named in the library first.
    void RemoveLibrary(NuvUIAnimationLibrary* library);
    // Takes ownership of the instancer when it returns true; false (the caller
    // keeps it) once 31 instancers are registered.
    bool RegisterBinding(const char* typeName, NuvInstancer<INuvUIAnimationPropertyBinding>* instancer);
    // A binding of attributes of that type name ("vector3", "float", ...),
    // the one playing animations get; null for a type no binding writes. The
    // caller owns it.
    INuvUIAnimationPropertyBinding* CreateBinding(const char* typeName, int heap) const;

    // The first library's animation of that name; when none has it nothing
    // plays and a warning names it.
    void PlayAnimation(NuvUINode* node, const char* name, bool forwards);
    // A container built at run time: it gets handles here and is deleted with
    // the animation (ownership passes here).
    void PlaySpawnedAnimation(NuvUINode* node, NuvEVDSContainer* container, bool forwards);
    // Starts the container (events at time 0 fire at once); backwards starts
    // at the time of its last event.
    void PlayContainer(NuvEVDSContainer* container, NuvUINode* node, bool forwards);

    // Turns the node's unfinished animation of that name to the direction (it
    // keeps its time), else plays it in that direction: a node shown and
    // hidden again in quick turns keeps one animation.
    void RunAnimation(NuvUINode* node, const char* name, bool forwards);

    void StopAllAnimations(NuvUINode* node);
    // includeFinished false leaves finished animations to the next update.
    void StopAnimationsOnNode(NuvUINode* node, bool includeFinished);
    void SetAnimationReversed(NuvUINode* node, const char* name, bool reversed);
    bool IsAnimationReversed(NuvUINode* node, const char* name) const;
    // name empty: whether any unfinished animation plays on the node.
    bool IsAnimationPlaying(NuvUINode* node, const char* name) const;

    void Update(const NuvTimeStep& step);
    void Update(float deltaSeconds);

    void SetAnimationEventHandler(INuvUIAnimationEventHandler* handler) { m_handler = handler; }
    INuvUIAnimationEventHandler* GetAnimationEventHandler() const { return m_handler; }
    NuvHandleManager* GetHandleManager() const { return m_handles; }
    int GetInstanceCount() const;

    void OnEvent(NuvEVDSEvent* event, NuvEVDSInstance* instance) override;
    void OnUpdated(NuvEVDSInstance*) override {}
    void OnWrap(NuvEVDSInstance*) override {}

private:
    void OnNodeRemoved(NuvUIManager* manager, NuvUINode* node);
    void Bind(NuvUIAnimationInstance* instance, NuvUINode* node, const NuvString& elementName, bool isPath,
              const NuvObject* element);
    void SetPropertyFromText(NuvUIAnimationInstance* instance, const NuvEVDSEvent* event);
    // Deletes the instance at once, or marks it stopped during an update.
    void Stop(size_t index);
    NuvUIAnimationInstance* FindPlaying(NuvUINode* node, const char* name, bool includeFinished) const;

    int m_heap;
    NuvVector<NuvUIAnimationInstance*> m_instances;
    NuvVector<NuvUIAnimationLibrary*> m_libraries;
    NuvTypeRegistry* m_types;
    BindingFactory* m_bindings;
    NuvHandleManager* m_handles;
    NuvUIManager* m_uiManager;
    INuvUIAnimationEventHandler* m_handler = nullptr;
    int m_updateDepth = 0;
};
