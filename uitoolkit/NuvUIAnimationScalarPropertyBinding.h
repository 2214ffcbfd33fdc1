#pragma once
// Shared body of the single-valued bindings: one graph, whatever the
// component; Apply writes the converted value while the graph lives.

#include "INuvUIAnimationPropertyBinding.h"

template <class T>
class NuvUIAnimationScalarPropertyBinding : public INuvUIAnimationPropertyBinding {
public:
    void Apply(NuvEVDSInstance* instance, const NuvReflectedAttributeRef& attribute) override {
        float value = 0.0f;
        if (Evaluate(m_graph, instance, &value)) Write(attribute, Convert(value));
    }
    bool BindGraph(const NuvUIAnimationElementRef& graph, const NuvString&) override {
        m_graph = graph;
        return true;
    }
    bool BindPath(const NuvUIAnimationElementRef&) override { return false; }

protected:
    virtual T Convert(float value) const = 0;

    NuvUIAnimationElementRef m_graph;
};
