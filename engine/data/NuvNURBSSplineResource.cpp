/*
 * Loads the curves of a spline file and keeps them in a map by name. Allocate hands the resource
 * itself to NuvXDS::Read as the node handler; OnNode turns each curve record into a
 * NuvNURBSSpline, checks it and stores or refuses it. Once the read is over, Allocate builds the
 * sample tables if a resolution was given. The map owns the curves until Deallocate. The instancer
 * creates such resources from a parameter text, and the function at the end registers it with a
 * factory.
 */
#include "NuvNURBSSplineResource.h"

#include <cstring>

#include "NuvLog.h"
#include "NuvNamedValueList.h"
#include "NuvResourceFactory.h"

// The parameter names here must stay equal to the strings that Instance and GetCreationParameters
// use. Instance falls back to 0 for approximation_res and false for auto_delete.
const char* const NuvNURBSSplineResourceInstancer::kSpec =
    "name*,String,The internal name of the nurbs resource|path*,String,The file path to the spline "
    "resource|approximation_res,Integer, an option resolution to Initialise an approximation on the spline "
    "if its "
    "zero then no approx is done|auto_delete,Boolean,whether this resource deletes itself when refcount=0";

NuvNURBSSplineResource::NuvNURBSSplineResource(int heap, const char* name, const char* path,
                                               int approximationResolution, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete),
      m_path(path ? path : ""),
      m_approximationResolution(approximationResolution) {}

NuvNURBSSplineResource::~NuvNURBSSplineResource() {
    Deallocate();
}

void NuvNURBSSplineResource::GetCreationParameters(NuvNamedValueList& parameters) const {
    NuvResourceBase::GetCreationParameters(parameters);
    parameters.SetValue("path", m_path.GetFullPath());
    parameters.SetValue("approximation_res", static_cast<int>(m_approximationResolution));
}

// The curves go before the base class acts. If the destructor follows, its own Deallocate finds an
// empty map and does nothing.
void NuvNURBSSplineResource::DeleteSelf() {
    Deallocate();
    NuvResourceBase::DeleteSelf();
}

// Pointers handed out by FindSpline or GetSplines are invalid after this.
void NuvNURBSSplineResource::Deallocate() {
    for (auto& entry : m_splines) delete entry.second;
    m_splines.clear();
}

bool NuvNURBSSplineResource::Allocate(int heap, int /*flag*/) {
    const bool ok = NuvXDS::Read(heap, m_path, NuvXDSGetSplineDefinition(nullptr), this, 0);
    if (!ok) NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR, "Failed to Process XDS from: %s", m_path.GetFileName());
    // Has to follow the read, as the curves only enter the map through OnNode. A failed read
    // doesn't empty the map: curves stored by then stay and get their tables, and the return value
    // alone reports the failure.
    if (m_approximationResolution > 0) {
        for (auto& entry : m_splines) entry.second->BuildApproximation(m_approximationResolution);
    }
    return ok;
}

// A null name is looked up as the empty string. The curve stays owned by the resource.
NuvNURBSSpline* NuvNURBSSplineResource::FindSpline(const char* name) const {
    auto it = m_splines.find(NuvString(name ? name : ""));
    return it == m_splines.end() ? nullptr : it->second;
}

namespace {
int32_t ReadInt(const uint8_t* p, uint32_t offset) {
    int32_t v;
    // Copied bytewise because a field in the payload need not be aligned for a direct 32-bit read.
    memcpy(&v, p + offset, 4);
    return v;
}

float ReadFloat(const uint8_t* p, uint32_t offset) {
    float v;
    memcpy(&v, p + offset, 4);
    return v;
}

// The data behind a dynamic field, with at most the entries it really holds.
const uint8_t* Dynamic(const uint8_t* p, uint32_t countOffset, uint32_t slotOffset, uint32_t& count) {
    uint32_t held = 0;
    const uint8_t* data = static_cast<const uint8_t*>(NuvXDS::GetDynamic(p + slotOffset, &held));
    const int32_t declared = ReadInt(p, countOffset);
    // The result is the smaller of the declared and held counts: 10 declared with 4 held gives 4,
    // and -1 declared gives 0. Null data also gives 0, so loops over the count never touch a null
    // pointer.
    count = declared < 0 ? 0 : static_cast<uint32_t>(declared);
    if (!data) held = 0;
    if (count > held) count = held;
    return data;
}
}  // namespace

namespace {
// Whether the stream hands over a value of this id (an element or attribute of
// the spline definition), whose payload then belongs to the handler.
bool IsValueNode(uint16_t id) {
    // Built on the first call and kept for the rest of the program, so the definition image is
    // loaded just once.
    static CxdsDefinitionStore* s_definitions = [] {
        CxdsDefinitionStore* store = new CxdsDefinitionStore();
        size_t length = 0;
        const uint8_t* image = NuvXDSGetSplineDefinition(&length);
        store->LoadImage(image, length);
        return store;
    }();
    const uint16_t kind = s_definitions->GetKind(id);
    return kind == XDS_DEF_ELEMENT || kind == XDS_DEF_ATTRIBUTE;
}
}  // namespace

// Takes over the payload of value nodes and has to free it on each path that handles one. Data of
// other nodes is left alone.
void NuvNURBSSplineResource::OnNode(uint16_t id, void* data, uint32_t length) {
    if (!data) return;
    if (id != XDS_SPLINE_CURVE_ELEMENT) {
        // Values of other elements are not kept, but they are ours to free.
        if (IsValueNode(id)) NuvXDS::FreePayload(data);
        return;
    }
    // Every entry of the value is a curve (not only the first), so that no
    // curve of an element is dropped.
    for (uint32_t offset = 0; offset + NUVNURBSSPLINE_SIZE <= length; offset += NUVNURBSSPLINE_SIZE) {
        // Only whole records are read; leftover bytes shorter than a record are ignored.
        const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
        NuvNURBSSpline* spline = new NuvNURBSSpline(GetHeap());
        // The stored name may fill all 32 bytes with no terminator, hence the extra byte set to 0.
        char name[33];
        memcpy(name, p + NUVNURBSSPLINE_NAME, 32);
        name[32] = 0;
        spline->SetName(name);
        spline->SetDegree(ReadInt(p, NUVNURBSSPLINE_DEGREE));

        uint32_t positions = 0, weights = 0, knots = 0, normals = 0;
        const uint8_t* cv = Dynamic(p, NUVNURBSSPLINE_NUM_CVPOSITIONS, NUVNURBSSPLINE_CVPOSITIONS, positions);
        const uint8_t* cw = Dynamic(p, NUVNURBSSPLINE_NUM_CVWEIGHTS, NUVNURBSSPLINE_CVWEIGHTS, weights);
        const uint8_t* kp = Dynamic(p, NUVNURBSSPLINE_NUM_KNOTPOSITIONS, NUVNURBSSPLINE_KNOTPOSITIONS, knots);
        const uint8_t* sn =
            Dynamic(p, NUVNURBSSPLINE_NUM_SURFACENORMALS, NUVNURBSSPLINE_SURFACENORMALS, normals);
        // The weight list may be shorter than the position list: missing
        // weights count as 1 (weights do not take part in evaluation).
        for (uint32_t i = 0; i < positions; ++i) {
            NuvVector3 point;
            memcpy(&point, cv + i * 12, 12);
            const float weight = i < weights ? ReadFloat(cw, i * 4) : 1.0f;
            // A negative weight drops the point, which then shows up as a knot mismatch: degree 2
            // with 4 points and 7 knots falls to 3 points, which need 6, and the curve is refused
            // below.
            spline->AddControlPoint(point, weight);
        }
        for (uint32_t i = 0; i < knots; ++i) spline->GetKnots().push_back(ReadFloat(kp, i * 4));
        for (uint32_t i = 0; i < normals; ++i) {
            NuvVector3 normal;
            memcpy(&normal, sn + i * 12, 12);
            // Scaling changes the length but not the direction, and normalising then removes the
            // length: (0, 0, 0.02) becomes (0, 0, 2), then (0, 0, 1).
            normal.x *= 100.0f;
            normal.y *= 100.0f;
            normal.z *= 100.0f;
            NuvMathNormalise(normal, normal);
            spline->GetSurfaceNormals().push_back(normal);
        }
        // Stored for the getters only; GetPoint takes its range from the first and last knot.
        spline->SetParameters(ReadFloat(p, NUVNURBSSPLINE_ARCLENGTH), ReadFloat(p, NUVNURBSSPLINE_MIN_U),
                              ReadFloat(p, NUVNURBSSPLINE_MAX_U));
        const int degree = spline->GetDegree();
        // Not covered by IsConsistent alone, which accepts any curve without points: degree 2 with
        // 0 points is refused here. Degree 3 with 3 points passes this test and goes on to the
        // knot check.
        if (degree > NuvNURBSSpline::kMaxDegree ||
            (degree > 0 && static_cast<uint32_t>(degree) > positions)) {
            NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR,
                   "Spline '%s' in %s refused: degree %d above its %d control points or above %d", name,
                   m_path.GetFileName(), degree, static_cast<int>(positions), NuvNURBSSpline::kMaxDegree);
            delete spline;
        } else if (!spline->IsConsistent()) {
            NuvLog(LOGCHANNEL_ALWAYS, LOGTYPE_ERROR,
                   "Spline '%s' in %s refused: %d knots do not fit %d control points of degree %d", name,
                   m_path.GetFileName(), static_cast<int>(knots), static_cast<int>(positions), degree);
            delete spline;
        } else {
            const NuvString key(name);
            auto it = m_splines.find(key);
            // For a repeated name the later curve wins. A plain emplace would keep the old entry
            // and leave the new curve without an owner.
            if (it != m_splines.end()) {
                delete it->second;
                it->second = spline;
            } else
                m_splines.emplace(key, spline);
        }
    }
    // Safe to release only now, after the loop: the splines hold copies, but cv, cw, kp and sn are
    // read from this payload.
    NuvXDS::FreePayload(data);
}

const char* NuvNURBSSplineResourceInstancer::GetTypeName() const {
    return "NuvNURBSSplineResource";
}

// Returns null when name and path can't be parsed. The file isn't read here but in Allocate.
NuvResourceBase* NuvNURBSSplineResourceInstancer::Instance(int heap, int /*flag*/, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    return new NuvNURBSSplineResource(heap, name.c_str(), path.c_str(),
                                      GetIntParameter(list, "approximation_res", 0),
                                      GetBoolParameter(list, "auto_delete", false));
}

bool NuvRegisterNURBSSplineResource(NuvResourceFactory* factory, int heap) {
    if (!factory) return false;
    NuvNURBSSplineResourceInstancer* instancer = new NuvNURBSSplineResourceInstancer(heap);
    if (!factory->RegisterInstancer("NuvNURBSSplineResource", instancer)) {
        // A refused instancer is still ours to delete; an accepted one is left to the factory.
        delete instancer;
        return false;
    }
    return true;
}
