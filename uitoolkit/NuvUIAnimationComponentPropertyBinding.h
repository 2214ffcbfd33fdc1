#pragma once
// Shared body of the bindings of attributes with named float components
// (vector3, colour, quaternion): one graph per component; Apply reads the
// attribute, replaces each component whose graph lives, lets the subclass
// finish the value (Finish) and writes it back.

#include <cstring>

#include "INuvUIAnimationPropertyBinding.h"

template <class T, int N>
class NuvUIAnimationComponentPropertyBinding : public INuvUIAnimationPropertyBinding {
public:
    void Apply(NuvEVDSInstance* instance, const NuvReflectedAttributeRef& attribute) override {
        T value{};
        if (!Read(attribute, &value)) return;
        Compute(instance, value);
        Write(attribute, value);
    }
    bool BindGraph(const NuvUIAnimationElementRef& graph, const NuvString& component) override {
        for (int i = 0; i < N; ++i) {
            if (component != ComponentName(i)) continue;
            m_graphs[i] = graph;
            return true;
        }
        return false;
    }
    bool BindPath(const NuvUIAnimationElementRef&) override { return false; }

protected:
    // Each component whose graph lives takes the graph's value.
    virtual void Compute(NuvEVDSInstance* instance, T& value) {
        for (int i = 0; i < N; ++i) {
            float v = 0.0f;
            if (Evaluate(m_graphs[i], instance, &v)) Component(value, i) = v;
        }
    }
    virtual const char* ComponentName(int index) const = 0;
    virtual float& Component(T& value, int index) const = 0;

    NuvUIAnimationElementRef m_graphs[N];
};
