/*
 * Loads a popup definitions file and lends its records to a popup window. Allocate reads and
 * checks the image, keeps it and attaches the record table to the window; Deallocate detaches the
 * table and frees the image. The window holds pointers into the image, so the image must outlive
 * the attachment. The instancer builds the resource from a parameter string, and the last function
 * registers it.
 */
#include "QirUIPopupDefinitionResource.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvFileBuffer.h"
#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvResourceFactory.h"
#include "NuvUIManager.h"
#include "QirUIPopupDefinition.h"
#include "QirUIPopupWindow.h"
#include "QirWindowSystem.h"

// The starred entries are the three that Instance insists on; auto_delete falls back to false
// there.
const char* const QirUIPopupDefinitionResourceInstancer::kSpec =
    "name*,String,The internal name of the popup definition resource|path*,String,The file path to the popup "
    "definition resource|popup_window_name*,String,Name of the window to attach "
    "to|auto_delete,Boolean,whether "
    "this resource deletes itself when refcount=0";

QirUIPopupDefinitionResource::QirUIPopupDefinitionResource(int heap, const char* name, const char* path,
                                                           const char* popupWindowName, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_path(path), m_popupWindowName(popupWindowName) {}

QirUIPopupDefinitionResource::~QirUIPopupDefinitionResource() {
    // Also covers a resource that was already deallocated, as Deallocate then returns at once.
    Deallocate();
}

// Looked up afresh each time instead of being kept, so no pointer to a deleted window remains.
QirUIPopupWindow* QirUIPopupDefinitionResource::FindPopupWindow() const {
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    NuvUIManager* manager = windowSystem ? windowSystem->GetUIManager() : nullptr;
    return manager ? NuvCast<QirUIPopupWindow>(manager->FindNode(m_popupWindowName)) : nullptr;
}

bool QirUIPopupDefinitionResource::Allocate(int, int) {
    NuvFileBuffer file;
    if (!file.Load(m_path)) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "QirUIPopupDefinitionResource::Allocate() %s: unable to read %s",
               GetName(), m_path.GetFullPath().c_str());
        return false;
    }
    const size_t size = file.GetSize();
    const QirUIPopupRecord* records = nullptr;
    uint32_t count = 0;
    // Checked while the file buffer still owns the memory, so a rejected image goes away with the
    // buffer.
    if (!QirUIPopupDefinitionImage::Check(file.GetData(), size, &records, &count)) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR,
               "QirUIPopupDefinitionResource::Allocate() %s: %s is not a valid popup definitions image",
               GetName(), m_path.GetFullPath().c_str());
        return false;
    }
    // Takes over the buffer, which Deallocate later frees. The records pointer was taken before
    // this, so it relies on Release handing over the same block, not a copy.
    m_image = file.Release();
    m_definitions = records;
    m_count = count;
    if (QirUIPopupWindow* window = FindPopupWindow())
        window->AddPopupDefinitions(m_definitions, m_count);
    else
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "QirUIPopupDefinitionResource::Allocate() %s: no popup window %s",
               GetName(), m_popupWindowName.c_str());
    return true;
}

void QirUIPopupDefinitionResource::Deallocate() {
    if (!m_image) return;
    // Detached before the memory is freed, or the window would search freed records at the next
    // launch.
    if (QirUIPopupWindow* window = FindPopupWindow()) window->RemovePopupDefinitions(m_definitions);
    NuvMemFree(m_image);
    m_image = nullptr;
    m_definitions = nullptr;
    m_count = 0;
}

NuvResourceBase* QirUIPopupDefinitionResourceInstancer::Instance(int heap, int, const char* parameters) {
    // The parsed values live only in this list, and the resource is given plain pointers into them
    // or into temporaries, so its constructor must copy what it keeps.
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path) || !HasParameter(list, "popup_window_name"))
        return nullptr;
    return new QirUIPopupDefinitionResource(heap, name.c_str(), path.c_str(),
                                            GetStringParameter(list, "popup_window_name", "").c_str(),
                                            GetBoolParameter(list, "auto_delete", false));
}

void QirUIPopupDefinitionRegisterResourceType(int heap) {
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->RegisterType("QirUIPopupDefinitionResource", "Popup Definitions Resource",
                               "NuvResourceBase", nullptr);
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        // A repeated call keeps the first instancer and does not allocate another.
        if (!factory->FindInstancer("QirUIPopupDefinitionResource"))
            factory->RegisterInstancer("QirUIPopupDefinitionResource",
                                       new QirUIPopupDefinitionResourceInstancer(heap));
    }
}
