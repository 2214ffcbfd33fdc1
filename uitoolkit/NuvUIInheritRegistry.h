#pragma once
// The dimension sources and directions that nodes name in their inheritance
// parameters, by exact (case-sensitive) name. The UI manager owns one, filled
// with the built-in five directions and six sources.
//
//     NuvUIInheritRegistry registry;
//     registry.RegisterBuiltIns();
//     registry.FindSource("parent")->GetDimensions(node);

#include <map>
#include <string>

#include "NuvMath.h"

class NuvUINode;
class NuvUIInheritDimensionsParameters;

class NuvUIInheritSourceInterface {
public:
    virtual ~NuvUIInheritSourceInterface() = default;
    virtual const char* GetName() const = 0;
    // Width, height and depth in UI pixels.
    virtual NuvVector3 GetDimensions(NuvUINode* node) const = 0;
};

class NuvUIInheritDirectionInterface {
public:
    virtual ~NuvUIInheritDirectionInterface() = default;
    virtual const char* GetName() const = 0;
    // Computes the node's new dimensions from the source and stores them with
    // the node's SetDimensions.
    virtual void Apply(NuvUINode* node, const NuvUIInheritSourceInterface& source,
                       const NuvUIInheritDimensionsParameters& parameters) const = 0;
};

class NuvUIInheritRegistry {
public:
    NuvUIInheritRegistry() = default;
    ~NuvUIInheritRegistry();
    NuvUIInheritRegistry(const NuvUIInheritRegistry&) = delete;
    NuvUIInheritRegistry& operator=(const NuvUIInheritRegistry&) = delete;

    // Directions "both", "height", "height_prop", "width", "width_prop", then
    // sources "parent", "parentlessbase", "safe_zone", "screen", "image", "text".
    void RegisterBuiltIns();
    // Takes ownership; a taken name is replaced (the old object deleted).
    void RegisterSource(NuvUIInheritSourceInterface* source);
    void RegisterDirection(NuvUIInheritDirectionInterface* direction);
    NuvUIInheritSourceInterface* FindSource(const char* name) const;
    NuvUIInheritDirectionInterface* FindDirection(const char* name) const;

private:
    std::map<std::string, NuvUIInheritSourceInterface*> m_sources;
    std::map<std::string, NuvUIInheritDirectionInterface*> m_directions;
};
