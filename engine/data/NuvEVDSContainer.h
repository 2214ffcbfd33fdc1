#pragma once
// Animation containers: named paths (3-D curves), graphs (value over time),
// zones and a time-ordered list of typed events, read from object XML.
//
//     <NuvEVDSContainer>
//         <name>intro</name>
//         <graphs><NuvEVDSGraph><object_id>3</object_id><name>alpha</name>
//             <points><entry>0,0,0,1,0</entry><entry>1,1,1,0,0</entry></points>
//         </NuvEVDSGraph></graphs>
//         <events><NuvEVDSEvent><object_id>4</object_id><name>done</name>
//             <eventtype>end</eventtype><time>1</time></NuvEVDSEvent></events>
//     </NuvEVDSContainer>
//
// Elements live by value in the container's lists; a container loaded by the
// manager (NuvEVDS) registers every element at its object id in its own
// handle manager, so holders can keep weak references to them.

#include <cstdint>

#include "NuvMath.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvHandleManager;
class NuvNURBSSpline;
class NuvTypeRegistry;

// A named 3-D curve. The path owns its spline: a copy clones it, a move
// hands it over.
class NuvEVDSPath : public NuvObject {
    NUV_RUNTIME_TYPE(NuvEVDSPath, NuvObject)
public:
    NuvEVDSPath();
    NuvEVDSPath(const NuvEVDSPath& other);
    NuvEVDSPath(NuvEVDSPath&& other) noexcept;
    NuvEVDSPath& operator=(const NuvEVDSPath& other);
    NuvEVDSPath& operator=(NuvEVDSPath&& other) noexcept;
    ~NuvEVDSPath() override;

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name ? name : ""; }

    // (0, 0, 0) without control points, the point itself with one, else the
    // spline's point at t.
    NuvVector3 GetPosition(float t) const;

    // The spline, or null (also when the file gave another kind of object).
    NuvNURBSSpline* GetSpline() const;
    // Takes ownership; the previous spline is deleted.
    void SetSpline(NuvNURBSSpline* spline);
    int32_t GetOrder() const { return m_Order; }
    float GetLength() const { return m_Length; }
    const NuvVector<float>& GetNormTable() const { return m_NormTable; }

    // Reflected fields (public for the type registry's member locators).
    NuvString m_Name;
    int32_t m_Order = 0;
    float m_Length = 0.0f;
    NuvVector<float> m_NormTable;
    // Owned; filled by the object reader, which may store any object here.
    NuvObject* m_Spline = nullptr;
};

// A 1-D curve of value over time, evaluated with cubic Hermite segments.
class NuvEVDSGraph : public NuvObject {
    NUV_RUNTIME_TYPE(NuvEVDSGraph, NuvObject)
public:
    // Text form "x,y,in,out,flags"; binary form the 20 bytes as they stand.
    struct GraphPoint {
        float x = 0.0f;
        float y = 0.0f;
        float inSlope = 0.0f;   // dy/dx arriving at the point
        float outSlope = 0.0f;  // dy/dx leaving the point
        int32_t flags = 0;      // carried, not used by evaluation
    };

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name ? name : ""; }

    // 0 for no points; the first y at or before the first x; the last y at or
    // after the last x; else the Hermite value of the segment holding x (its
    // first y when the segment has no width).
    float Evaluate(float x) const;

    const NuvVector<GraphPoint>& GetPoints() const { return m_Points; }
    NuvVector<GraphPoint>& GetPoints() { return m_Points; }

    NuvString m_Name;
    NuvVector<GraphPoint> m_Points;  // in increasing x
};
static_assert(sizeof(NuvEVDSGraph::GraphPoint) == 20, "graph points are 20-byte values");

// A named zone; data for users.
class NuvEVDSZone : public NuvObject {
    NUV_RUNTIME_TYPE(NuvEVDSZone, NuvObject)
public:
    const char* GetName() const override { return m_Name.c_str(); }

    NuvString m_Name;
    int32_t m_ZoneType = 0;
    NuvVector3 m_Origin{0.0f, 0.0f, 0.0f};
    NuvVector3 m_Bounds{0.0f, 0.0f, 0.0f};
};

// A named, typed moment of the timeline; may carry object properties.
class NuvEVDSEvent : public NuvObject {
    NUV_RUNTIME_TYPE(NuvEVDSEvent, NuvObject)
public:
    const char* GetName() const override { return m_Name.c_str(); }
    const NuvString& GetEventType() const { return m_EventType; }
    float GetTime() const { return m_Time; }

    NuvString m_Name;
    NuvString m_EventType;
    float m_Time = 0.0f;  // seconds from the start of the timeline
};

// Weak reference to an element of a loaded container.
struct NuvEVDSEventRef {
    NuvHandle m_Handle;
    NuvHandleManager* m_HandleManager = nullptr;

    // The event while it is alive, else null.
    NuvEVDSEvent* Resolve() const;
};

class NuvEVDSContainer : public NuvObject {
    NUV_RUNTIME_TYPE(NuvEVDSContainer, NuvObject)
public:
    NuvEVDSContainer();
    // A copy has the lists, key, name and update group, but no handle
    // manager and no references.
    NuvEVDSContainer(const NuvEVDSContainer& other);
    NuvEVDSContainer& operator=(const NuvEVDSContainer& other);
    // Deletes the elements, then the element handle manager.
    ~NuvEVDSContainer() override;

    const char* GetName() const override { return m_Name.c_str(); }

    // Appends, in event order, a weak reference to every event of that type
    // and, when name is non-empty, of that name. Events without a handle are
    // listed with a zero handle.
    void FindEvents(const char* eventType, NuvVector<NuvEVDSEventRef>& out, const char* name) const;

    NuvVector<NuvEVDSPath>& GetPaths() { return m_Paths; }
    NuvVector<NuvEVDSGraph>& GetGraphs() { return m_Graphs; }
    NuvVector<NuvEVDSZone>& GetZones() { return m_Zones; }
    NuvVector<NuvEVDSEvent>& GetEvents() { return m_Events; }
    const NuvVector<NuvEVDSEvent>& GetEvents() const { return m_Events; }
    // First element of that name, or null.
    NuvEVDSPath* FindPath(const char* name);
    NuvEVDSGraph* FindGraph(const char* name);
    NuvEVDSZone* FindZone(const char* name);

    NuvHandleManager* GetElementHandleManager() const { return m_ElementHandles; }
    const NuvString& GetKey() const { return m_Key; }
    uint8_t GetUpdateGroup() const { return m_UpdateGroup; }
    int32_t GetReferenceCount() const { return m_ReferenceCount; }

    NuvHandleManager* m_ElementHandles = nullptr;  // owned
    NuvVector<NuvEVDSPath> m_Paths;
    NuvVector<NuvEVDSGraph> m_Graphs;
    NuvVector<NuvEVDSZone> m_Zones;
    NuvVector<NuvEVDSEvent> m_Events;
    NuvString m_Key;
    NuvString m_Name;
    uint8_t m_UpdateGroup = 0;
    int32_t m_ReferenceCount = 0;
};

// Engine type id of the graph-point value type (its serialisers are
// registered by NuvRegisterEVDSTypes).
uint32_t NuvEVDSGraphPointTypeId();

// Registers the graph-point value serialisers and the classes
// "NuvEVDSPath", "NuvEVDSGraph", "NuvEVDSZone", "NuvEVDSEvent" and
// "NuvEVDSContainer" (base "NuvObject", which must be registered first).
// Objects are created through the registry's factories.
void NuvRegisterEVDSTypes(NuvTypeRegistry* registry);
