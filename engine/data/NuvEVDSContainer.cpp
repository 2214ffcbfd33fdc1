/*
 * Holds the data of an animation container: paths that own a spline, graphs evaluated as cubic
 * Hermite curves, and zones and events kept in lists. Elements are stored by value, while an event
 * reference carries a handle and its manager and is resolved on use, so it does not keep the event
 * alive. The registration function at the end binds the members to the element names of the XML
 * and has to run before a container is read, since the object reader fills the members through
 * these bindings. Graph points are plain values and get their own text and binary serialisers.
 */
#include "NuvEVDSContainer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "NuvHandleManager.h"
#include "NuvNURBSSpline.h"
#include "NuvSerialiser.h"
#include "NuvStream.h"
#include "NuvSubObjectSerialiserStdVector.h"
#include "NuvTypeRegistry.h"

namespace {

// Collects the stream in pieces of up to 256 bytes until a read delivers nothing. The string gives
// the number parser the terminated text it needs; a null stream yields an empty one.
std::string ReadAll(NuvStream* stream) {
    std::string text;
    if (!stream) return text;
    char piece[256];
    size_t got;
    while ((got = stream->Read(piece, sizeof(piece))) > 0) text.append(piece, got);
    return text;
}

// Makes a deep copy, so that no two paths end up deleting the same spline.
NuvNURBSSpline* CloneSpline(NuvNURBSSpline* spline) {
    return spline ? new NuvNURBSSpline(*spline) : nullptr;
}

// "x,y,in,out,flags": a missing or unreadable part reads 0 and fails the
// read; the parts read so far are kept.
class GraphPointText : public NuvSerialiser {
public:
    // The point is reset first, which is why parts that are never reached read 0. For "0.5,1,,2,3"
    // the third part starts at a comma and holds no number: the read fails with x = 0.5 and y = 1
    // kept, and the slopes and flags at 0.
    bool Read(NuvStream* stream, void* value) override {
        NuvEVDSGraph::GraphPoint* point = static_cast<NuvEVDSGraph::GraphPoint*>(value);
        *point = NuvEVDSGraph::GraphPoint();
        std::string text = ReadAll(stream);
        float* floats[4] = {&point->x, &point->y, &point->inSlope, &point->outSlope};
        const char* p = text.c_str();
        for (int part = 0; part < 5; ++part) {
            if (part > 0) {
                // The search starts at the beginning of the previous part, not behind its number,
                // so extra characters are skipped: "1abc,2" gives 1 and then 2.
                p = std::strchr(p, ',');
                if (!p) return false;
                ++p;
            }
            char* end = nullptr;
            errno = 0;
            if (part < 4)
                *floats[part] = std::strtof(p, &end);
            else
                point->flags = (int32_t)std::strtol(p, &end, 10);
            // The parser leaves end at p when it finds no number at all.
            if (end == p) return false;
        }
        return true;
    }
    // Writes the parts in the order in which Read takes them.
    bool Write(const void* value, NuvStream* stream) override {
        const NuvEVDSGraph::GraphPoint* point = static_cast<const NuvEVDSGraph::GraphPoint*>(value);
        return stream->Printf("%f,%f,%f,%f,%d", (double)point->x, (double)point->y, (double)point->inSlope,
                              (double)point->outSlope, (int)point->flags) > 0;
    }
    int GetSize() override { return (int)sizeof(NuvEVDSGraph::GraphPoint); }
};

// Transfers the struct exactly as it lies in memory, so changing the order or type of a GraphPoint
// member changes the binary format. A short transfer reports failure, and after a short read the
// point may be partly overwritten.
class GraphPointBinary : public NuvSerialiser {
public:
    bool Read(NuvStream* stream, void* value) override {
        return stream->Read(value, sizeof(NuvEVDSGraph::GraphPoint)) == sizeof(NuvEVDSGraph::GraphPoint);
    }
    bool Write(const void* value, NuvStream* stream) override {
        return stream->Write(value, sizeof(NuvEVDSGraph::GraphPoint)) == sizeof(NuvEVDSGraph::GraphPoint);
    }
    int GetSize() override { return (int)sizeof(NuvEVDSGraph::GraphPoint); }
};

template <class T>
uint32_t ClassTypeId() {
    return (uint32_t)NuvTypeIdOfToken(T::GetStaticTypeToken());
}

// Searches from the front, so the first of several equal names wins. The result points into the
// list and becomes invalid when the list reallocates or drops the element.
template <class T>
T* FindByName(NuvVector<T>& items, const char* name) {
    if (!name) return nullptr;
    for (T& item : items)
        if (item.m_Name == name) return &item;
    return nullptr;
}

// GraphPoint has no runtime type of its own, so the address of this constant serves as its type
// token.
const char kGraphPointToken = 0;

}  // namespace

// ---------------------------------------------------------------- paths

NuvEVDSPath::NuvEVDSPath() = default;

// Cloning goes through GetSpline, so an object of another class held in m_Spline is not copied and
// the copy has no spline.
NuvEVDSPath::NuvEVDSPath(const NuvEVDSPath& other)
    : NuvObject(other),
      m_Name(other.m_Name),
      m_Order(other.m_Order),
      m_Length(other.m_Length),
      m_NormTable(other.m_NormTable),
      m_Spline(CloneSpline(other.GetSpline())) {}

NuvEVDSPath::NuvEVDSPath(NuvEVDSPath&& other) noexcept
    : NuvObject(other),
      m_Name(std::move(other.m_Name)),
      m_Order(other.m_Order),
      m_Length(other.m_Length),
      m_NormTable(std::move(other.m_NormTable)),
      m_Spline(other.m_Spline) {
    // Without this both paths would delete the same spline.
    other.m_Spline = nullptr;
}

NuvEVDSPath& NuvEVDSPath::operator=(const NuvEVDSPath& other) {
    if (this != &other) {
        NuvObject::operator=(other);
        m_Name = other.m_Name;
        m_Order = other.m_Order;
        m_Length = other.m_Length;
        m_NormTable = other.m_NormTable;
        // The clone is finished before SetSpline deletes the old spline; a null clone just clears
        // the path's spline.
        SetSpline(CloneSpline(other.GetSpline()));
    }
    return *this;
}

NuvEVDSPath& NuvEVDSPath::operator=(NuvEVDSPath&& other) noexcept {
    if (this != &other) {
        NuvObject::operator=(other);
        m_Name = std::move(other.m_Name);
        m_Order = other.m_Order;
        m_Length = other.m_Length;
        m_NormTable = std::move(other.m_NormTable);
        // If both paths held the same pointer, deleting it here would leave the pointer taken over
        // below dangling.
        if (m_Spline != other.m_Spline) delete m_Spline;
        m_Spline = other.m_Spline;
        other.m_Spline = nullptr;
    }
    return *this;
}

// Deletes the raw member, not the result of GetSpline, which is null for an object of another
// class and would leave that object behind.
NuvEVDSPath::~NuvEVDSPath() {
    delete m_Spline;
}

NuvNURBSSpline* NuvEVDSPath::GetSpline() const {
    return NuvCast<NuvNURBSSpline>(m_Spline);
}

void NuvEVDSPath::SetSpline(NuvNURBSSpline* spline) {
    NuvObject* object = spline;
    // Setting the spline already held must change nothing; going on would delete it and then keep
    // the dead pointer.
    if (object == m_Spline) return;
    delete m_Spline;
    m_Spline = object;
}

NuvVector3 NuvEVDSPath::GetPosition(float t) const {
    NuvNURBSSpline* spline = GetSpline();
    if (!spline || spline->GetControlPoints().empty()) return NuvVector3{0.0f, 0.0f, 0.0f};
    if (spline->GetControlPoints().size() == 1) return spline->GetControlPoints()[0];
    // The spline itself is only asked when it has at least two control points.
    return spline->GetPoint(t);
}

// ---------------------------------------------------------------- graphs

float NuvEVDSGraph::Evaluate(float x) const {
    const size_t n = m_Points.size();
    if (n == 0) return 0.0f;
    if (n == 1 || x < m_Points[0].x) return m_Points[0].y;
    if (x >= m_Points[n - 1].x) return m_Points[n - 1].y;

    // There are at least two points here, and x lies from the first x up to, but not including,
    // the last. The scan stops at the first point beyond x. With points at 0, 1, 1 and 2 and x =
    // 1, end becomes 3 and the segment starts at the second point on 1, so two points on one x
    // make a step that takes the later value.
    size_t end = 1;
    while (end < n - 1 && !(m_Points[end].x > x)) ++end;
    const GraphPoint& p0 = m_Points[end - 1];
    const GraphPoint& p1 = m_Points[end];
    const float h = p1.x - p0.x;
    if (h <= 0.0f) return p0.y;
    const float s = (x - p0.x) / h;
    // The slopes are per unit of x while s runs from 0 to 1, so they are scaled by the segment
    // width. From (0, 0) with outSlope 1 to (2, 4) with inSlope 0, x = 1 gives s = 0.5, m0 = 2 and
    // m1 = 0, and the sum is 0 + 1 + 2 - 0.75 = 2.25.
    const float m0 = h * p0.outSlope;
    const float m1 = h * p1.inSlope;
    return p0.y + m0 * s + (3.0f * (p1.y - p0.y) - 2.0f * m0 - m1) * s * s +
           (2.0f * (p0.y - p1.y) + m0 + m1) * s * s * s;
}

// ---------------------------------------------------------------- events

NuvEVDSEvent* NuvEVDSEventRef::Resolve() const {
    // The manager is held by a plain pointer and belongs to the container, so a reference may be
    // resolved only while that container exists. A reference without a manager gives null.
    return m_HandleManager ? NuvCast<NuvEVDSEvent>(m_HandleManager->Resolve(m_Handle)) : nullptr;
}

// ---------------------------------------------------------------- container

NuvEVDSContainer::NuvEVDSContainer() = default;

// The handle table is left out on purpose: it is owned, and two containers sharing it would both
// delete it.
NuvEVDSContainer::NuvEVDSContainer(const NuvEVDSContainer& other)
    : NuvObject(other),
      m_Paths(other.m_Paths),
      m_Graphs(other.m_Graphs),
      m_Zones(other.m_Zones),
      m_Events(other.m_Events),
      m_Key(other.m_Key),
      m_Name(other.m_Name),
      m_UpdateGroup(other.m_UpdateGroup) {}

// The target's own handle table and reference count stay as they are.
NuvEVDSContainer& NuvEVDSContainer::operator=(const NuvEVDSContainer& other) {
    if (this != &other) {
        NuvObject::operator=(other);
        m_Paths = other.m_Paths;
        m_Graphs = other.m_Graphs;
        m_Zones = other.m_Zones;
        m_Events = other.m_Events;
        m_Key = other.m_Key;
        m_Name = other.m_Name;
        m_UpdateGroup = other.m_UpdateGroup;
    }
    return *this;
}

NuvEVDSContainer::~NuvEVDSContainer() {
    // The elements free their handles in the table, so it goes last.
    m_Paths.clear();
    m_Graphs.clear();
    m_Zones.clear();
    m_Events.clear();
    delete m_ElementHandles;
    m_ElementHandles = nullptr;
}

void NuvEVDSContainer::FindEvents(const char* eventType, NuvVector<NuvEVDSEventRef>& out,
                                  const char* name) const {
    // A null type is no wildcard, as it is still compared with the type of each event. A null or
    // empty name, in contrast, switches the name test off.
    const char* type = eventType ? eventType : "";
    const bool byName = name && name[0];
    for (const NuvEVDSEvent& event : m_Events) {
        if (!(event.m_EventType == type)) continue;
        if (byName && !(event.m_Name == name)) continue;
        NuvEVDSEventRef ref;
        ref.m_Handle = event.GetHandle();
        ref.m_HandleManager = event.GetHandleManager();
        out.push_back(ref);
    }
}

NuvEVDSPath* NuvEVDSContainer::FindPath(const char* name) {
    return FindByName(m_Paths, name);
}

NuvEVDSGraph* NuvEVDSContainer::FindGraph(const char* name) {
    return FindByName(m_Graphs, name);
}

NuvEVDSZone* NuvEVDSContainer::FindZone(const char* name) {
    return FindByName(m_Zones, name);
}

// ---------------------------------------------------------------- registration

uint32_t NuvEVDSGraphPointTypeId() {
    return (uint32_t)NuvTypeIdOfToken(&kGraphPointToken);
}

void NuvRegisterEVDSTypes(NuvTypeRegistry* registry) {
    if (!registry) return;
    const uint32_t pointId = NuvEVDSGraphPointTypeId();
    // A serialiser already registered for the point type stays in place, and no second one is
    // created.
    if (!registry->FindSerialiser(NUV_SERIALISER_TEXT, pointId))
        registry->RegisterSerialiser(NUV_SERIALISER_TEXT, pointId, new GraphPointText());
    if (!registry->FindSerialiser(NUV_SERIALISER_BINARY, pointId))
        registry->RegisterSerialiser(NUV_SERIALISER_BINARY, pointId, new GraphPointBinary());

    // The strings in these bindings are the element names used in the XML, so renaming one stops
    // existing files from filling that member.
    NuvLuaClassBinder path = NuvLuaClassBinder::Begin<NuvEVDSPath>(registry, "NuvObject");
    path.AddVariable("name", &NuvEVDSPath::m_Name)
        .AddVariable("order", &NuvEVDSPath::m_Order)
        .AddVariable("length", &NuvEVDSPath::m_Length)
        .AddListAttribute("normtable", &NuvEVDSPath::m_NormTable, NUV_TYPEID_FLOAT, "float",
                          new NuvSubObjectSerialiserStdVector<float>(
                              NuvCreateSerialiser(NUV_SERIALISER_TEXT, NUV_TYPEID_FLOAT)));
    if (NuvTypeRecord* record = path.GetRecord()) {
        // The spline is an object element of its own; the path owns it.
        NuvTypeAttribute spline;
        spline.name = "spline";
        // The attribute announces a spline pointer although the member is a plain NuvObject*, so
        // GetSpline checks the class on each access.
        spline.typeId = (uint32_t)NuvTypeIdOfPointer(NuvNURBSSpline::GetStaticTypeToken());
        spline.typeName = NuvNURBSSpline::GetStaticClassName();
        spline.member = new NuvTypeMemberOf<NuvEVDSPath, NuvObject*>(&NuvEVDSPath::m_Spline);
        spline.pointer = 1;
        // Looked up once, at this moment, so the spline class should be registered before this
        // function runs.
        spline.classRecord = registry->FindType(NuvNURBSSpline::GetStaticClassName());
        record->AppendAttribute(spline);
    }

    // Each entry of "points" is one point in the comma-separated text form, read by a
    // GraphPointText made for this list, separate from the registered one.
    NuvLuaClassBinder::Begin<NuvEVDSGraph>(registry, "NuvObject")
        .AddVariable("name", &NuvEVDSGraph::m_Name)
        .AddListAttribute(
            "points", &NuvEVDSGraph::m_Points, pointId, "NuvEVDSGraph::GraphPoint",
            new NuvSubObjectSerialiserStdVector<NuvEVDSGraph::GraphPoint>(new GraphPointText()));

    NuvLuaClassBinder::Begin<NuvEVDSZone>(registry, "NuvObject")
        .AddVariable("name", &NuvEVDSZone::m_Name)
        .AddVariable("zone_type", &NuvEVDSZone::m_ZoneType)
        .AddVariable("origin", &NuvEVDSZone::m_Origin, NUV_TYPEID_VECTOR3, "vector3")
        .AddVariable("bounds", &NuvEVDSZone::m_Bounds, NUV_TYPEID_VECTOR3, "vector3");

    // FindEvents selects on "eventtype" and, if asked to, on "name" as well.
    NuvLuaClassBinder::Begin<NuvEVDSEvent>(registry, "NuvObject")
        .AddVariable("name", &NuvEVDSEvent::m_Name)
        .AddVariable("eventtype", &NuvEVDSEvent::m_EventType)
        .AddVariable("time", &NuvEVDSEvent::m_Time);

    // The key, update group, reference count and handle table are not bound: the manager sets them
    // when it loads the container, so they do not come from the file.
    NuvLuaClassBinder::Begin<NuvEVDSContainer>(registry, "NuvObject")
        .AddListAttribute("paths", &NuvEVDSContainer::m_Paths, ClassTypeId<NuvEVDSPath>(), "NuvEVDSPath",
                          new NuvSubObjectSerialiserStdVector<NuvEVDSPath>())
        .AddListAttribute("graphs", &NuvEVDSContainer::m_Graphs, ClassTypeId<NuvEVDSGraph>(), "NuvEVDSGraph",
                          new NuvSubObjectSerialiserStdVector<NuvEVDSGraph>())
        .AddListAttribute("zones", &NuvEVDSContainer::m_Zones, ClassTypeId<NuvEVDSZone>(), "NuvEVDSZone",
                          new NuvSubObjectSerialiserStdVector<NuvEVDSZone>())
        .AddListAttribute("events", &NuvEVDSContainer::m_Events, ClassTypeId<NuvEVDSEvent>(), "NuvEVDSEvent",
                          new NuvSubObjectSerialiserStdVector<NuvEVDSEvent>())
        .AddVariable("name", &NuvEVDSContainer::m_Name);
}
