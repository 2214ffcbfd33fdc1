/*
 * Looks up the attribute called m_name on every read or write and passes raw bytes through its
 * accessor, with the size supplied by the typed templates Read and Write. Nothing about the node
 * is kept between calls. Graph values are sampled at the playing instance's own time.
 */
#include "INuvUIAnimationPropertyBinding.h"

#include "NuvEVDSContainer.h"
#include "NuvEVDSInstance.h"
#include "NuvTypeRegistry.h"

namespace {
NuvCentralAttributeAccessor* AccessorOf(const NuvTypeAttribute* attribute) {
    if (!attribute) return nullptr;
    // The text accessor wins when both exist. With neither the result is null, which the callers
    // turn into false.
    return attribute->textAccessor ? attribute->textAccessor : attribute->binaryAccessor;
}
}  // namespace

bool INuvUIAnimationPropertyBinding::Evaluate(const NuvUIAnimationElementRef& graph,
                                              NuvEVDSInstance* instance, float* value) {
    const NuvEVDSGraph* g = graph.Resolve<NuvEVDSGraph>();
    // *value stays untouched on failure, so a component whose graph is gone keeps what was read
    // from the attribute.
    if (!g || !instance) return false;
    *value = g->Evaluate(instance->GetTime());
    return true;
}

bool INuvUIAnimationPropertyBinding::ReadBytes(const NuvReflectedAttributeRef& attribute, void* value,
                                               int size) const {
    NuvCentralAttributeAccessor* accessor = AccessorOf(attribute.FindAttribute(m_name.c_str()));
    return accessor && accessor->GetValue(attribute.GetObject(), value, size) != 0;
}

bool INuvUIAnimationPropertyBinding::WriteBytes(const NuvReflectedAttributeRef& attribute, const void* value,
                                                int size) const {
    NuvCentralAttributeAccessor* accessor = AccessorOf(attribute.FindAttribute(m_name.c_str()));
    return accessor && accessor->SetValue(attribute.GetObject(), value, size) != 0;
}
