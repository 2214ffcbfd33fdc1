/*
 * Loads a control mapping file as one memory block and hands the record inside it to an action
 * manager. Allocate reads the file, has CheckImage verify the offsets, then adds and applies the
 * mapping; Deallocate removes the mapping and frees the block. The record and its texts lie in
 * that block, so it has to stay allocated while they are in use. The instancer builds such
 * resources from parameter strings and picks one of the two managers stored by SetActionManagers.
 */
#include "QirInputActionSetResource.h"

#include <cstdint>
#include <cstring>

#include "NuvCentralTypeDatabase.h"
#include "NuvControlActionManager.h"
#include "NuvFileBuffer.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvResourceFactory.h"

const char* const QirInputActionSetResourceInstancer::kSpec =
    "name*,String,The internal name of the action set resource|path*,String,The file path to the action set "
    "resource|auto_delete,Boolean,whether this resource will delete when refcount=0|mgr_name*,String,The "
    "name of "
    "the action manager to use.";

namespace {
NuvControlActionManager* g_gameActionManager = nullptr;
NuvControlActionManager* g_otherActionManager = nullptr;

// Checks self-relative references against the image bounds.
class ImageBounds {
public:
    ImageBounds(const void* image, size_t size) : m_begin(static_cast<const char*>(image)), m_size(size) {}

    // The target of the offset field when `bytes` bytes (4-aligned) fit there.
    const char* Block(const NuvSelfRelativeOffset& field, uint64_t bytes) const {
        if (field.offset == 0) return nullptr;
        // The offset counts from the field's own address, so it is first turned into a position
        // from the image start: a field at byte 8 holding 24 names byte 32, which leaves 68 bytes
        // in a 100-byte image. Testing the position against the size first keeps the unsigned
        // subtraction from wrapping.
        int64_t position = (reinterpret_cast<const char*>(&field) - m_begin) + (int64_t)field.offset;
        if (position < 0 || (uint64_t)position > m_size || bytes > m_size - (uint64_t)position ||
            position % 4)
            return nullptr;
        return m_begin + position;
    }

    // True when the field is absent (allowed) or names a text ended inside the image.
    bool Text(const NuvSelfRelativeOffset& field, bool required) const {
        if (field.offset == 0) return !required;
        int64_t position = (reinterpret_cast<const char*>(&field) - m_begin) + (int64_t)field.offset;
        // A position equal to the size is refused here, unlike in Block, because even an empty
        // text needs its terminating zero inside the image.
        if (position < 0 || (uint64_t)position >= m_size) return false;
        return std::memchr(m_begin + position, 0, m_size - (size_t)position) != nullptr;
    }

private:
    const char* m_begin;
    size_t m_size;
};
}  // namespace

QirInputActionSetResource::QirInputActionSetResource(int heap, const char* name, const char* path,
                                                     NuvControlActionManager* manager, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_path(path), m_actionManager(manager) {}

QirInputActionSetResource::~QirInputActionSetResource() {
    // The action managers are gone by the time the resources are destroyed at
    // shutdown, so only the image is released here.
    if (m_image) NuvMemFree(m_image);
    m_image = nullptr;
    m_actionSet = nullptr;
}

// Walks from the record to its groups and their bindings, checking each block before reading
// fields from it. A count of zero ends that branch without looking at the array's offset. The
// result points into the image and is valid no longer than the image is.
const NuvControlMappingRecord* QirInputActionSetResource::CheckImage(const void* image, size_t size) {
    if (!image || size < 4) return nullptr;
    ImageBounds bounds(image, size);
    const NuvSelfRelativeOffset* first = static_cast<const NuvSelfRelativeOffset*>(image);
    const NuvControlMappingRecord* record = reinterpret_cast<const NuvControlMappingRecord*>(
        bounds.Block(*first, sizeof(NuvControlMappingRecord)));
    if (!record || !bounds.Text(record->name, true)) return nullptr;
    if (record->groupCount == 0) return record;
    // The count is widened to 64 bits before the multiplication, so a huge count cannot wrap to a
    // small size and pass.
    const NuvControlMappingGroup* groups = reinterpret_cast<const NuvControlMappingGroup*>(
        bounds.Block(record->groups, (uint64_t)record->groupCount * sizeof(NuvControlMappingGroup)));
    if (!groups) return nullptr;
    for (uint32_t g = 0; g < record->groupCount; ++g) {
        const NuvControlMappingGroup& group = groups[g];
        if (!bounds.Text(group.actionName, true)) return nullptr;
        if (group.bindingCount == 0) continue;
        const NuvControlMappingBinding* bindings = reinterpret_cast<const NuvControlMappingBinding*>(
            bounds.Block(group.bindings, (uint64_t)group.bindingCount * sizeof(NuvControlMappingBinding)));
        if (!bindings) return nullptr;
        for (uint32_t b = 0; b < group.bindingCount; ++b) {
            // These three texts may be absent, with an offset of 0, but one that is present must
            // end inside the image.
            if (!bounds.Text(bindings[b].controllerClassName, false) ||
                !bounds.Text(bindings[b].inputName, false) || !bounds.Text(bindings[b].inputValueName, false))
                return nullptr;
        }
    }
    return record;
}

bool QirInputActionSetResource::Allocate(int, int) {
    NuvString path = m_path.GetFullPath();
    if (path.empty()) return false;
    NuvFileBuffer file;
    if (!file.Load(m_path)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Input action set %s: unable to read %s", GetName(),
               path.c_str());
        return false;
    }
    const size_t size = file.GetSize();
    // The buffer belongs to this method from here on: it is freed when the check fails and kept in
    // m_image otherwise.
    void* image = file.Release();
    const NuvControlMappingRecord* record = CheckImage(image, size);
    if (!record) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Input action set %s: %s is not a valid action set image",
               GetName(), path.c_str());
        NuvMemFree(image);
        return false;
    }
    m_image = image;
    m_actionSet = record;
    // The mapping is added first because applying refers to it by name. Without a manager the
    // image still loads, and the record is reachable through GetActionSet.
    if (m_actionManager) {
        m_actionManager->AddMapping(record);
        m_actionManager->ApplyMapping(record->GetName(), -1);
    }
    return true;
}

void QirInputActionSetResource::Deallocate() {
    // The mapping leaves the manager before the free, since its name and record lie in the image.
    // The cleared pointers make a second call do nothing.
    if (m_actionSet && m_actionManager) m_actionManager->RemoveMapping(m_actionSet->GetName());
    m_actionSet = nullptr;
    if (m_image) NuvMemFree(m_image);
    m_image = nullptr;
}

void QirInputActionSetResourceInstancer::SetActionManagers(NuvControlActionManager* game,
                                                           NuvControlActionManager* other) {
    g_gameActionManager = game;
    g_otherActionManager = other;
}

NuvResourceBase* QirInputActionSetResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path) || !HasParameter(list, "mgr_name")) return nullptr;
    NuvString manager = GetStringParameter(list, "mgr_name", "");
    // The resource keeps the manager picked here, so a later SetActionManagers call affects only
    // resources created after it.
    return new QirInputActionSetResource(heap, name.c_str(), path.c_str(),
                                         manager == "GAME" ? g_gameActionManager : g_otherActionManager,
                                         GetBoolParameter(list, "auto_delete", false));
}

void QirInputActionSetRegisterResourceType(int heap) {
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->RegisterType("QirInputActionSetResource", "Standard Input Action Set", "NuvResourceBase",
                               nullptr);
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        // The lookup keeps a repeated call from allocating a second instancer.
        if (!factory->FindInstancer("QirInputActionSetResource"))
            factory->RegisterInstancer("QirInputActionSetResource",
                                       new QirInputActionSetResourceInstancer(heap));
    }
}
