/*
 * Starting an animation resolves its element names to nodes and attributes once; updates then move
 * the cursors and write values through the bindings made at the start. Events met by a cursor come
 * back through OnEvent, which notes an end or a loop on the instance and leaves deleting and
 * seeking to the sweep after the walk. Instances sit in one list in start order, shared by the
 * lookups, the event routing and the sweep. An update raises a depth counter, and while that is
 * above zero Stop marks instances instead of erasing them, because handlers may call back into the
 * manager.
 */
#include "NuvUIAnimationManager.h"

#include <cstdlib>
#include <cstring>

#include "INuvUIAnimationEventHandler.h"
#include "NuvAny.h"
#include "NuvEVDSContainer.h"
#include "NuvHandleManager.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvStreamMemory.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIAnimationBooleanPropertyBinding.h"
#include "NuvUIAnimationColourPropertyBinding.h"
#include "NuvUIAnimationFloatPropertyBinding.h"
#include "NuvUIAnimationInstance.h"
#include "NuvUIAnimationIntPropertyBinding.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIAnimationQuaternionPropertyBinding.h"
#include "NuvUIAnimationVector3PropertyBinding.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"

namespace {

template <class C>
using BindingInstancer = NuvDefaultInstancer<INuvUIAnimationPropertyBinding, C>;

// The parts of "a,b,c", empty parts kept.
NuvVector<NuvString> SplitName(const NuvString& name) {
    // The tail after the last comma is added even when empty, so there is at least one part:
    // ",alpha" gives "" and "alpha", and "" gives one empty part. Callers rely on this when they
    // read parts[0] unchecked.
    NuvVector<NuvString> parts;
    const char* text = name.c_str();
    for (;;) {
        const char* comma = std::strchr(text, ',');
        if (!comma) {
            parts.push_back(NuvString(text));
            return parts;
        }
        parts.push_back(NuvString(text, (size_t)(comma - text)));
        text = comma + 1;
    }
}

// The node at the path below the animated node; the node itself for "".
NuvUINode* ResolvePath(NuvUINode* node, const NuvString& path) {
    if (!node) return nullptr;
    return path.empty() ? node : node->GetChildByContext(path);
}

// A number property of an event, as a float (texts read as decimals).
float FloatProperty(const NuvEVDSEvent* event, const char* name) {
    // The value may be stored under several types, so they are tried in turn. A missing property,
    // another type or text that does not start with a number gives 0, so a loop event without
    // "time" jumps back to time 0.
    const NuvAny* value = event->GetProperty(name);
    if (!value) return 0.0f;
    if (const float* f = value->Get<float>()) return *f;
    if (const int* i = value->Get<int>()) return (float)*i;
    if (const double* d = value->Get<double>()) return (float)*d;
    if (const NuvString* text = value->Get<NuvString>()) return (float)std::atof(text->c_str());
    return 0.0f;
}

NuvString TextProperty(const NuvEVDSEvent* event, const char* name) {
    // Other types are not converted: a number reads as empty here, which SetPropertyFromText takes
    // as nothing to set.
    const NuvAny* value = event->GetProperty(name);
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? *text : NuvString();
}

}  // namespace

NuvUIAnimationManager::NuvUIAnimationManager(int heap, NuvTypeRegistry* types, NuvUIManager* uiManager)
    : m_heap(heap),
      m_instances(heap),
      m_libraries(heap),
      m_types(types),
      m_bindings(new BindingFactory()),
      m_handles(new NuvHandleManager(kHandleIndexBits, kHandleSerialBits)),
      m_uiManager(uiManager) {
    m_instances.reserve(32);
    // The keys must equal the type names that attributes are registered with, since Bind looks the
    // instancer up by that name. These six count towards the limit of 31, which leaves room for 25
    // more.
    RegisterBinding("vector3", new BindingInstancer<NuvUIAnimationVector3PropertyBinding>());
    RegisterBinding("float", new BindingInstancer<NuvUIAnimationFloatPropertyBinding>());
    RegisterBinding("colour", new BindingInstancer<NuvUIAnimationColourPropertyBinding>());
    RegisterBinding("quaternion", new BindingInstancer<NuvUIAnimationQuaternionPropertyBinding>());
    RegisterBinding("int", new BindingInstancer<NuvUIAnimationIntPropertyBinding>());
    RegisterBinding("bool", new BindingInstancer<NuvUIAnimationBooleanPropertyBinding>());
    if (m_uiManager) m_uiManager->OnNodeRemoved.AddMethod(this, &NuvUIAnimationManager::OnNodeRemoved);
}

NuvUIAnimationManager::~NuvUIAnimationManager() {
    // Instances go first, while the table that gave spawned containers their handles still exists.
    for (NuvUIAnimationInstance* instance : m_instances) delete instance;
    m_instances.clear();
    if (m_uiManager) m_uiManager->OnNodeRemoved.RemoveMethod(this, &NuvUIAnimationManager::OnNodeRemoved);
    delete m_bindings;
    delete m_handles;
}

bool NuvUIAnimationManager::RegisterBinding(const char* typeName,
                                            NuvInstancer<INuvUIAnimationPropertyBinding>* instancer) {
    return m_bindings->RegisterInstancer(typeName, instancer);
}

INuvUIAnimationPropertyBinding* NuvUIAnimationManager::CreateBinding(const char* typeName, int heap) const {
    // Bind passes on whatever type name the attribute lookup returns, so a null name is answered
    // with null, just like an unknown one.
    NuvInstancer<INuvUIAnimationPropertyBinding>* instancer =
        typeName ? m_bindings->FindInstancer(typeName) : nullptr;
    return instancer ? instancer->Instance(heap, 0, "") : nullptr;
}

void NuvUIAnimationManager::AddLibrary(NuvUIAnimationLibrary* library) {
    if (library) m_libraries.push_back(library);
}

void NuvUIAnimationManager::RemoveLibrary(NuvUIAnimationLibrary* library) {
    if (!library) return;
    // Walks backwards because Stop may erase entry i, which shifts only entries already visited.
    // The match is by name, so an animation of that name that was spawned or came from another
    // library stops too.
    for (size_t i = m_instances.size(); i-- > 0;) {
        NuvUIAnimationInstance* instance = m_instances[i];
        if (!instance->m_stopped && library->FindAnimation(instance->GetName())) Stop(i);
    }
    for (size_t i = 0; i < m_libraries.size(); ++i) {
        if (m_libraries[i] == library) {
            m_libraries.erase(m_libraries.begin() + (std::ptrdiff_t)i);
            break;
        }
    }
}

void NuvUIAnimationManager::PlayAnimation(NuvUINode* node, const char* name, bool forwards) {
    for (NuvUIAnimationLibrary* library : m_libraries) {
        if (NuvEVDSContainer* container = library->FindAnimation(name)) {
            PlayContainer(container, node, forwards);
            return;
        }
    }
    // No library holds it: nothing plays.
    NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN,
           "NuvUIAnimationManager::PlayAnimation() no animation named '%s' (node %s)", name ? name : "",
           node ? node->GetNodeName().c_str() : "-");
}

void NuvUIAnimationManager::RunAnimation(NuvUINode* node, const char* name, bool forwards) {
    if (!node || !name) return;
    // A finished instance still waiting for the sweep is not reused; a new one starts beside it.
    // For an unfinished one just the flag changes, and Update turns the cursor.
    if (NuvUIAnimationInstance* playing = FindPlaying(node, name, false))
        playing->m_reversed = !forwards;
    else
        PlayAnimation(node, name, forwards);
}

void NuvUIAnimationManager::PlaySpawnedAnimation(NuvUINode* node, NuvEVDSContainer* container,
                                                 bool forwards) {
    if (!container) return;
    // The mark must be set before PlayContainer, which tests for it, and the handles must exist
    // before Bind makes references to the graphs and paths.
    container->SetProperty("spawned_for_instance", NuvAny(true));
    NuvUIAnimationLibrary::RegisterHandles(container, m_handles);
    PlayContainer(container, node, forwards);
}

void NuvUIAnimationManager::PlayContainer(NuvEVDSContainer* container, NuvUINode* node, bool forwards) {
    if (!container) return;
    // The presence of the property decides, not its value: a container holding it as false would
    // still count as spawned.
    const bool spawned = container->GetProperty("spawned_for_instance") != nullptr;
    auto* instance = new NuvUIAnimationInstance(node, container, spawned, this, m_heap);
    for (const NuvEVDSGraph& graph : container->GetGraphs())
        if (!graph.m_Name.empty()) Bind(instance, node, graph.m_Name, false, &graph);
    for (const NuvEVDSPath& path : container->GetPaths())
        if (!path.m_Name.empty()) Bind(instance, node, path.m_Name, true, &path);
    // The instance must be in the list before Reset, because OnEvent looks there for the owner of
    // a cursor. Otherwise an event at time 0 would find no owner and could not finish or loop the
    // animation.
    m_instances.push_back(instance);
    instance->m_evds.Reset();
    // With events at 0, 0.5 and 2, a backward start seeks to 2. Without events the cursor stays
    // where Reset put it. The cursor itself is turned in Update, which compares its direction with
    // m_reversed.
    if (!forwards) {
        instance->m_reversed = true;
        if (!container->GetEvents().empty())
            instance->m_evds.Seek(container->GetEvents().back().m_Time, true);
    }
}

void NuvUIAnimationManager::Bind(NuvUIAnimationInstance* instance, NuvUINode* node,
                                 const NuvString& elementName, bool isPath, const NuvObject* element) {
    // "icon,position,x" splits into the child "icon", the attribute "position" and the component
    // "x". A name without an attribute, or a child that is not found, binds nothing, and the rest
    // of the animation still plays.
    const NuvVector<NuvString> parts = SplitName(elementName);
    NuvUINode* target = ResolvePath(node, parts[0]);
    if (!target || parts.size() < 2 || parts[1].empty()) return;
    NuvUIAnimationInstance::Target& record = instance->FindOrAddTarget(target);
    INuvUIAnimationPropertyBinding* binding = nullptr;
    // Graphs for "x" and "y" of one attribute have to meet in the same binding; with one binding
    // per graph, two of them would write the whole attribute in turn.
    for (INuvUIAnimationPropertyBinding* existing : record.m_bindings)
        if (existing->m_name == parts[1]) binding = existing;
    if (!binding) {
        // The attribute's type name picks the binding class. If none is registered for that type,
        // the element is skipped.
        const char* typeName = NuvReflectedAttributeRef(m_types, target).GetTypeName(parts[1].c_str());
        binding = CreateBinding(typeName, NuvMemGetHeapOfPointerOrCurrent(node));
        if (!binding) return;
        binding->m_name = parts[1];
        record.m_bindings.push_back(binding);
    }
    const NuvUIAnimationElementRef ref = NuvUIAnimationElementRef::Of(element);
    if (isPath)
        binding->BindPath(ref);
    else
        binding->BindGraph(ref, parts.size() > 2 ? parts[2] : NuvString());
}

void NuvUIAnimationManager::Stop(size_t index) {
    // The update loop may be working on this very instance further up the stack, so the entry
    // keeps its place and is deleted by the sweep.
    if (m_updateDepth > 0) {
        m_instances[index]->m_stopped = true;
        return;
    }
    delete m_instances[index];
    m_instances.erase(m_instances.begin() + (std::ptrdiff_t)index);
}

void NuvUIAnimationManager::StopAllAnimations(NuvUINode* node) {
    StopAnimationsOnNode(node, true);
}

void NuvUIAnimationManager::StopAnimationsOnNode(NuvUINode* node, bool includeFinished) {
    if (!node) return;
    for (size_t i = m_instances.size(); i-- > 0;) {
        NuvUIAnimationInstance* instance = m_instances[i];
        if (instance->m_stopped || instance->GetNode() != node) continue;
        if (includeFinished || !instance->m_finished) Stop(i);
    }
}

NuvUIAnimationInstance* NuvUIAnimationManager::FindPlaying(NuvUINode* node, const char* name,
                                                           bool includeFinished) const {
    if (!node) return nullptr;
    // A null or empty name matches any animation on the node. With several matches the earliest
    // started wins, since new instances are appended.
    const bool anyName = !name || !*name;
    for (NuvUIAnimationInstance* instance : m_instances) {
        if (instance->m_stopped || (!includeFinished && instance->m_finished)) continue;
        if (instance->GetNode() != node) continue;
        if (anyName || std::strcmp(instance->GetName(), name) == 0) return instance;
    }
    return nullptr;
}

void NuvUIAnimationManager::SetAnimationReversed(NuvUINode* node, const char* name, bool reversed) {
    // Finished instances are included, but turning one does not revive it: m_finished stays set
    // and the sweep drops it.
    if (NuvUIAnimationInstance* instance = FindPlaying(node, name ? name : "", true))
        instance->m_reversed = reversed;
}

bool NuvUIAnimationManager::IsAnimationReversed(NuvUINode* node, const char* name) const {
    const NuvUIAnimationInstance* instance = FindPlaying(node, name ? name : "", true);
    return instance && instance->m_reversed;
}

bool NuvUIAnimationManager::IsAnimationPlaying(NuvUINode* node, const char* name) const {
    return FindPlaying(node, name, false) != nullptr;
}

int NuvUIAnimationManager::GetInstanceCount() const {
    int count = 0;
    // A finished animation counts until the sweep removes it; a stopped one does not.
    for (const NuvUIAnimationInstance* instance : m_instances) count += instance->m_stopped ? 0 : 1;
    return count;
}

void NuvUIAnimationManager::Update(const NuvTimeStep& step) {
    Update(step.delta.ToSeconds());
}

void NuvUIAnimationManager::Update(float deltaSeconds) {
    // A handler may call Update from inside an event. The counter then reaches 2, and the inner
    // call returns without sweeping, so the outer walk never loses an entry it still needs.
    ++m_updateDepth;
    // Handlers may start animations meanwhile: those join the walk.
    for (size_t i = 0; i < m_instances.size(); ++i) {
        // Indexed access, not an iterator: PlayContainer may append during the walk, which can
        // move the list's storage.
        NuvUIAnimationInstance* instance = m_instances[i];
        if (instance->m_stopped) continue;
        // The direction is applied here, so SetAnimationReversed and RunAnimation need only set
        // the flag and never touch a cursor in mid-update.
        if (instance->m_reversed != instance->m_evds.IsReverse())
            instance->m_evds.SetReverse(instance->m_reversed);
        instance->m_evds.Update(deltaSeconds, 0);
        // A handler called during the cursor's update may have stopped this animation, and then
        // nothing more is written. A finished one goes on, so its closing values reach the nodes
        // before it is deleted.
        if (instance->m_stopped) continue;
        for (NuvUIAnimationInstance::Target& target : instance->m_targets) {
            NuvUINode* node = target.m_node.Resolve<NuvUINode>();
            // A lost target does not end the animation; its other nodes are still written.
            if (!node) continue;
            const NuvReflectedAttributeRef attribute(m_types, node);
            for (INuvUIAnimationPropertyBinding* binding : target.m_bindings)
                binding->Apply(&instance->m_evds, attribute);
        }
    }
    --m_updateDepth;
    if (m_updateDepth > 0) return;
    for (size_t i = 0; i < m_instances.size();) {
        NuvUIAnimationInstance* instance = m_instances[i];
        if (instance->m_stopped || instance->m_finished || !instance->GetNode()) {
            delete instance;
            m_instances.erase(m_instances.begin() + (std::ptrdiff_t)i);
            continue;
        }
        // The jump waits until here so that the cursor is not moved from within its own update. A
        // loop event with "time" 0.5 sets m_loopTime to 0.5, the cursor seeks there, and -1 then
        // means no jump is pending. Time 0 is thus a valid target, while a negative one is
        // ignored.
        if (instance->m_loopTime >= 0.0f) {
            instance->m_evds.Seek(instance->m_loopTime, true);
            instance->m_loopTime = -1.0f;
        }
        ++i;
    }
}

void NuvUIAnimationManager::OnEvent(NuvEVDSEvent* event, NuvEVDSInstance* evds) {
    if (!event || !evds) return;
    NuvUIAnimationInstance* owner = nullptr;
    // The callback brings the cursor, not the instance, so the owner is found by comparing the
    // address of its m_evds.
    for (NuvUIAnimationInstance* instance : m_instances)
        if (&instance->m_evds == evds) owner = instance;
    NuvUINode* node = owner ? owner->GetNode() : nullptr;
    NuvEVDSContainer* container = evds->GetContainer();
    const char* name = container ? container->GetName() : "";
    const NuvString& type = event->GetEventType();
    const bool reverse = evds->IsReverse();

    // The roles swap with the direction: "end" finishes forward play and "begin" reverse play. A
    // "begin" passed forwards, or a "loop" passed in reverse, matches neither test and reaches the
    // last branch as an ordinary event.
    if ((!reverse && type == "end") || (reverse && type == "begin")) {
        // Set before the report, so that a handler calling RunAnimation for the same name does not
        // turn this ending instance around.
        if (owner) owner->m_finished = true;
        if (m_handler) m_handler->OnAnimationEnd(node, name, event);
    } else if ((!reverse && type == "loop") || (reverse && type == "loopback")) {
        if (owner) owner->m_loopTime = FloatProperty(event, "time");
        if (m_handler) m_handler->OnAnimationLoop(node, name, event);
    } else if (type == "string_property") {
        if (owner) SetPropertyFromText(owner, event);
    } else if (m_handler && owner) {
        m_handler->OnAnimationEvent(node, name, event);
    }
}

void NuvUIAnimationManager::SetPropertyFromText(NuvUIAnimationInstance* instance, const NuvEVDSEvent* event) {
    // Reverse play puts the earlier text back: with "before" as "Off" and "after" as "On", passing
    // forwards writes "On" and passing in reverse writes "Off". Missing or empty text changes
    // nothing.
    const NuvString text = TextProperty(event, instance->m_evds.IsReverse() ? "before" : "after");
    if (text.empty()) return;
    const NuvVector<NuvString> parts = SplitName(event->m_Name);
    if (parts.size() < 2 || parts[1].empty()) return;
    NuvUINode* target = ResolvePath(instance->GetNode(), parts[0]);
    if (!target) return;
    const NuvReflectedAttributeRef attribute(m_types, target);
    const NuvTypeAttribute* a = attribute.FindAttribute(parts[1].c_str());
    // An attribute without a text accessor is skipped, as there is no way to read its value from
    // text.
    if (!a || !a->textAccessor) return;
    NuvStreamMemory stream(const_cast<char*>(text.c_str()), text.size(), text.size(), m_heap);
    a->textAccessor->Deserialise(target, &stream);
}

void NuvUIAnimationManager::OnNodeRemoved(NuvUIManager* manager, NuvUINode* node) {
    if (manager == m_uiManager) StopAnimationsOnNode(node, true);
}
