/*
 * Computes a node's size from a named source and stores it through a named direction. The
 * direction's Apply asks the source for a size, runs it through Target to add or multiply the
 * node's factor, and hands the result to SetDimensions. The built-in sources and directions hold
 * no state, so one object of each serves any number of nodes. The registry owns them in two maps
 * keyed by name, and a name gives null until something is registered under it.
 */
#include "NuvUIInheritRegistry.h"

#include <cstdlib>

#include "NuvApplicationParameters.h"
#include "NuvUIImageInterface.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"

namespace {

float Target(const NuvVector3& s, const NuvUIInheritDimensionsParameters& p, int axis) {
    const float source = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
    const NuvVector3& f = p.GetFactors();
    const float factor = axis == 0 ? f.x : axis == 1 ? f.y : f.z;
    return p.GetAxisMeaning() == NuvUITypes::DIMS_AXIS_MEANING_PIXEL_DIFFERENCE ? source + factor
                                                                                : source * factor;
}

NuvVector3 RectExtent(const NuvRect<int>& r) {
    // The absolute value keeps the size positive for a rectangle whose edges are stored in reverse
    // order. Depth is 0.
    return NuvVector3{(float)std::abs(r.right - r.left), (float)std::abs(r.bottom - r.top), 0.0f};
}

// ---- sources ------------------------------------------------------------------

class NuvUIInheritSourceParent : public NuvUIInheritSourceInterface {
public:
    const char* GetName() const override { return "parent"; }
    NuvVector3 GetDimensions(NuvUINode* node) const override {
        // Reads the size the parent has at this moment, so the parent must be sized before the
        // child. A node without a parent gets zero.
        return node->GetParent() ? node->GetParent()->GetDimensions() : NuvVector3{};
    }
};

class NuvUIInheritSourceParentLessBase : public NuvUIInheritSourceInterface {
public:
    const char* GetName() const override { return "parentlessbase"; }
    NuvVector3 GetDimensions(NuvUINode* node) const override {
        if (!node->GetParent()) return NuvVector3{};
        const NuvVector3& p = node->GetParent()->GetDimensions();
        const NuvVector3& b = node->GetBaseDimensions();
        // What the base size leaves over: a parent 300 wide and a base width of 100 give 200. The
        // result is negative when the base is larger than the parent.
        return NuvVector3{p.x - b.x, p.y - b.y, p.z - b.z};
    }
};

class NuvUIInheritSourceSafeZone : public NuvUIInheritSourceInterface {
public:
    const char* GetName() const override { return "safe_zone"; }
    NuvVector3 GetDimensions(NuvUINode*) const override {
        const NuvApplicationParameters* p = NuvApplicationParameters::GetGlobal();
        // Until the global application parameters exist a fixed rectangle is used, so null is not
        // dereferenced.
        return RectExtent(p ? p->m_safeRect : NuvRect<int>{0, 480, 0, 640});
    }
};

class NuvUIInheritSourceScreen : public NuvUIInheritSourceInterface {
public:
    const char* GetName() const override { return "screen"; }
    NuvVector3 GetDimensions(NuvUINode*) const override {
        const NuvApplicationParameters* p = NuvApplicationParameters::GetGlobal();
        return RectExtent(p ? p->m_virtualScreen : NuvRect<int>{0, 480, 0, 640});
    }
};

// Image nodes report their texture's size ((0, 0) without a texture); any
// other node is 32 x 32.
class NuvUIInheritSourceImage : public NuvUIInheritSourceInterface {
public:
    const char* GetName() const override { return "image"; }
    NuvVector3 GetDimensions(NuvUINode* node) const override {
        const auto* image = NuvCast<NuvUIImageInterface>(node);
        if (!image) return NuvVector3{32.0f, 32.0f, 0.0f};
        int32_t width = 0, height = 0;
        image->GetImageDimensions(width, height);
        return NuvVector3{float(width), float(height), 0.0f};
    }
};

// Text nodes report their measured text; any other node measures nothing.
class NuvUIInheritSourceText : public NuvUIInheritSourceInterface {
public:
    const char* GetName() const override { return "text"; }
    NuvVector3 GetDimensions(NuvUINode* node) const override {
        NuvUITextInterface* text = NuvCast<NuvUITextInterface>(node);
        return text ? NuvVector3{text->GetTextWidth(), text->GetTextHeight(), 0.0f} : NuvVector3{};
    }
};

// ---- directions ---------------------------------------------------------------

class NuvUIInheritDirectionBoth : public NuvUIInheritDirectionInterface {
public:
    const char* GetName() const override { return "both"; }
    void Apply(NuvUINode* node, const NuvUIInheritSourceInterface& source,
               const NuvUIInheritDimensionsParameters& p) const override {
        const NuvVector3 s = source.GetDimensions(node);
        // Depth is written too: a source that reports depth 0 sets the node's depth to 0 when
        // factors multiply.
        node->SetDimensions(NuvVector3{Target(s, p, 0), Target(s, p, 1), Target(s, p, 2)});
    }
};

class NuvUIInheritDirectionWidth : public NuvUIInheritDirectionInterface {
public:
    const char* GetName() const override { return "width"; }
    void Apply(NuvUINode* node, const NuvUIInheritSourceInterface& source,
               const NuvUIInheritDimensionsParameters& p) const override {
        // Starts from the node's present size, so height and depth go back unchanged.
        NuvVector3 n = node->GetDimensions();
        n.x = Target(source.GetDimensions(node), p, 0);
        node->SetDimensions(n);
    }
};

class NuvUIInheritDirectionHeight : public NuvUIInheritDirectionInterface {
public:
    const char* GetName() const override { return "height"; }
    void Apply(NuvUINode* node, const NuvUIInheritSourceInterface& source,
               const NuvUIInheritDimensionsParameters& p) const override {
        NuvVector3 n = node->GetDimensions();
        n.y = Target(source.GetDimensions(node), p, 1);
        node->SetDimensions(n);
    }
};

// The primary axis takes the source unchanged; the other keeps the aspect
// ratio against the factored target.
class NuvUIInheritDirectionWidthProportional : public NuvUIInheritDirectionInterface {
public:
    const char* GetName() const override { return "width_prop"; }
    void Apply(NuvUINode* node, const NuvUIInheritSourceInterface& source,
               const NuvUIInheritDimensionsParameters& p) const override {
        const NuvVector3 s = source.GetDimensions(node);
        const NuvVector3 c = node->GetDimensions();
        const float t = Target(s, p, 0);
        NuvVector3 n = c;
        n.x = s.x;
        // A 50 x 20 node with source width 200 and factor 0.5 has t = 100: its width becomes 200
        // and its height 20 * 100 / 50 = 40. A node with no width yet has no ratio to keep and
        // takes t as its height, which also avoids dividing by 0.
        n.y = c.x > 0.0f ? c.y * t / c.x : t;
        node->SetDimensions(n);
    }
};

class NuvUIInheritDirectionHeightProportional : public NuvUIInheritDirectionInterface {
public:
    const char* GetName() const override { return "height_prop"; }
    void Apply(NuvUINode* node, const NuvUIInheritSourceInterface& source,
               const NuvUIInheritDimensionsParameters& p) const override {
        const NuvVector3 s = source.GetDimensions(node);
        const NuvVector3 c = node->GetDimensions();
        const float t = Target(s, p, 1);
        NuvVector3 n = c;
        n.y = s.y;
        // The same with the axes exchanged: a 50 x 20 node, source height 100 and factor 1 become
        // 250 x 100.
        n.x = c.y > 0.0f ? c.x * t / c.y : t;
        node->SetDimensions(n);
    }
};

template <class Map, class Object>
void Replace(Map& map, Object* object) {
    if (!object) return;
    // A new name creates a null slot, and deleting null does nothing. The key is a string copied
    // from the name, so it outlives the object that supplied it.
    auto& slot = map[object->GetName()];
    // Registering the same object twice must not delete it. When another object takes the name,
    // pointers that an earlier Find call returned become invalid.
    if (slot != object) delete slot;
    slot = object;
}

template <class Map>
typename Map::mapped_type Find(const Map& map, const char* name) {
    // The map's key is a std::string, which must not be built from a null pointer. The object
    // found still belongs to the registry.
    if (!name) return nullptr;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

NuvUIInheritRegistry::~NuvUIInheritRegistry() {
    for (auto& entry : m_directions) delete entry.second;
    for (auto& entry : m_sources) delete entry.second;
}

// Takes over any of these names already in use, so a custom replacement for a built-in has to be
// registered after this call.
void NuvUIInheritRegistry::RegisterBuiltIns() {
    RegisterDirection(new NuvUIInheritDirectionBoth());
    RegisterDirection(new NuvUIInheritDirectionHeight());
    RegisterDirection(new NuvUIInheritDirectionHeightProportional());
    RegisterDirection(new NuvUIInheritDirectionWidth());
    RegisterDirection(new NuvUIInheritDirectionWidthProportional());
    RegisterSource(new NuvUIInheritSourceParent());
    RegisterSource(new NuvUIInheritSourceParentLessBase());
    RegisterSource(new NuvUIInheritSourceSafeZone());
    RegisterSource(new NuvUIInheritSourceScreen());
    RegisterSource(new NuvUIInheritSourceImage());
    RegisterSource(new NuvUIInheritSourceText());
}

void NuvUIInheritRegistry::RegisterSource(NuvUIInheritSourceInterface* source) {
    Replace(m_sources, source);
}

void NuvUIInheritRegistry::RegisterDirection(NuvUIInheritDirectionInterface* direction) {
    Replace(m_directions, direction);
}

NuvUIInheritSourceInterface* NuvUIInheritRegistry::FindSource(const char* name) const {
    return Find(m_sources, name);
}

NuvUIInheritDirectionInterface* NuvUIInheritRegistry::FindDirection(const char* name) const {
    return Find(m_directions, name);
}
