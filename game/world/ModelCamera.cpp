/*
 * Reads a camera by following relative pointers from the container's root to the camera, its node
 * and the node's rest matrix, checking each against the payload's bounds before going on.
 * ReadModelCamera finds or creates the model and holds a reference while ReadCameraRecord copies
 * plain values out, so nothing in the result points into the model.
 */
#include "ModelCamera.h"

#include "DaxonResources.h"
#include "GryContainer.h"
#include "GryRelative.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"

namespace {

namespace L = GryContainerLayout;

// The record at a relative field when the whole record lies inside the payload.
const uint8_t* RecordInside(const GryContainer& container, const uint8_t* field, size_t size) {
    // The field's own four bytes are checked before they are read, and a stored 0 means no record.
    // In a payload of 100 bytes, a 64-byte record can start at byte 36 at the latest.
    const uint8_t* base = container.GetRoot();
    if (field < base || field + 4 > base + container.GetSize() || GryReadI32(field) == 0) return nullptr;
    const uint8_t* record = GryResolve(field);
    if (record < base || record + size > base + container.GetSize()) return nullptr;
    return record;
}

bool ReadCameraRecord(const GryContainer& container, ModelCamera& out) {
    const uint8_t* base = container.GetRoot();
    const GryRelativeArrayView cameras = container.Array(L::Root::kCameras);
    if (cameras.count <= 0) return false;
    // The array's first element is a relative pointer to camera 0.
    const uint8_t* first = RecordInside(container, base + L::Root::kCameras, 4);
    const uint8_t* camera = first ? RecordInside(container, first, L::Camera::kSize) : nullptr;
    const uint8_t* node =
        camera ? RecordInside(container, camera + L::Camera::kNode, L::Node::kSize) : nullptr;
    const uint8_t* rest = node ? RecordInside(container, node + L::Node::kRestMatrix, 64) : nullptr;
    if (!rest) return false;
    NuvMatrix4 matrix;
    matrix.CopyFrom(reinterpret_cast<const float*>(rest));
    NuvMatrix4::TransformPoint(out.eye, matrix, NuvVector3{0.0f, 0.0f, 0.0f});
    NuvMatrix4::TransformPoint(out.target, matrix, NuvVector3{0.0f, 0.0f, -1.0f});
    NuvVector3 up;
    NuvMatrix4::TransformDirection(up, matrix, NuvVector3{0.0f, 1.0f, 0.0f});
    // A matrix that flattens the up axis leaves no direction to normalise, and dividing by a
    // length near zero would give unusable numbers.
    if (up.x * up.x + up.y * up.y + up.z * up.z < 3e-38f)
        out.up = NuvVector3{};
    else
        NuvMathNormalise(out.up, up);
    out.fieldOfView = GryReadF32(camera + L::Camera::kFieldOfView);
    out.nearPlane = GryReadF32(camera + L::Camera::kNear);
    out.farPlane = GryReadF32(camera + L::Camera::kFar);
    return true;
}

}  // namespace

bool ReadModelCamera(const char* modelName, int heap, ModelCamera& out) {
    if (!modelName || !*modelName) return false;
    NuvResourceBase* found = NuvResourceSet::FindGlobal(modelName);
    DaxonModelResource* model = NuvCast<DaxonModelResource>(found);
    if (!model) {
        // The name is taken by a resource of another type, so no model is created under it.
        if (found) {
            NuvLog(LOGCHANNEL_CAMERA, LOGTYPE_ERROR, "ReadModelCamera() - %s is not a model", modelName);
            return false;
        }
        model = new DaxonModelResource(heap, modelName, modelName, true);
    }
    model->AddReference();
    // Filled in place of out, so a failure at any step leaves the caller's values alone.
    ModelCamera read = out;
    const bool ok = model->GetContainer() && ReadCameraRecord(*model->GetContainer(), read);
    // An auto-delete model that nobody else holds goes away here.
    model->RemoveReference();
    if (!ok) {
        NuvLog(LOGCHANNEL_CAMERA, LOGTYPE_ERROR, "ReadModelCamera() - no camera in %s", modelName);
        return false;
    }
    out = read;
    return true;
}
