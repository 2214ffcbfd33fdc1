#pragma once
// Writes the values of bound animation elements into one reflected attribute
// of a node. Implementations are chosen by the attribute's type name
// ("vector3", "float", "colour", "quaternion", "int", "bool") and hold their
// elements by weak reference, so a container that goes away leaves the
// attribute as it is.

#include "NuvString.h"
#include "NuvUIAnimationElementRef.h"

class NuvEVDSInstance;
class NuvReflectedAttributeRef;

class INuvUIAnimationPropertyBinding {
public:
    virtual ~INuvUIAnimationPropertyBinding() = default;
    // Evaluates the bound elements at the instance's time and writes the
    // attribute named m_name of the referenced node (an attribute that is
    // missing, has no accessor or is read-only stays as it is).
    virtual void Apply(NuvEVDSInstance* instance, const NuvReflectedAttributeRef& attribute) = 0;
    // component: "x", "y", "z", "w", "r", "g", "b" or "a" where the type has
    // components; ignored by single-valued types. False when the graph drives
    // nothing: a component the type does not have.
    virtual bool BindGraph(const NuvUIAnimationElementRef& graph, const NuvString& component) = 0;
    // Only vector3 bindings follow paths; false for the others.
    virtual bool BindPath(const NuvUIAnimationElementRef& path) = 0;

    NuvString m_name;

protected:
    // The value of the graph at the instance's time, when the graph lives.
    static bool Evaluate(const NuvUIAnimationElementRef& graph, NuvEVDSInstance* instance, float* value);
    // Reads or writes the attribute m_name as a T through its accessor;
    // false when it is missing, has no accessor or refuses the value.
    template <class T>
    bool Read(const NuvReflectedAttributeRef& attribute, T* value) const {
        return ReadBytes(attribute, value, (int)sizeof(T));
    }
    template <class T>
    bool Write(const NuvReflectedAttributeRef& attribute, const T& value) const {
        return WriteBytes(attribute, &value, (int)sizeof(T));
    }

private:
    bool ReadBytes(const NuvReflectedAttributeRef& attribute, void* value, int size) const;
    bool WriteBytes(const NuvReflectedAttributeRef& attribute, const void* value, int size) const;
};
