/*
 * Turns window parameters into resources that load a node tree from object XML and later take it
 * out of the UI again. The instancer parses the parameters and picks a UI manager; the resource it
 * returns reads its file in Allocate, queues the root with that manager and wraps it in a
 * QirWindow. Loaded resources enter themselves in one shared list, so a manager's windows can be
 * released together. The instancer has to be registered before the managers are, since
 * RegisterUIManager does nothing without it.
 */
#include "QirWindowResource.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvLog.h"
#include "NuvResourceFactory.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirObjectXmlFile.h"
#include "QirResourceSetLoader.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"

const char* const QirWindowResourceInstancer::kSpec =
    "name*,String,The internal name of the window resource|path*,String,The file path to the window "
    "resource|root_window*,String,The name of the root window to attach to|ui_manager,String,The name of the "
    "ui manager to attach to|auto_delete,Boolean,whether this resource deletes itself when refcount=0";

namespace {
// Window resources that hold a window.
NuvVector<QirWindowResource*>& LoadedWindows() {
    // A resource enters itself at the end of a successful Allocate and is taken out by Deallocate,
    // which its destructor also runs.
    static NuvVector<QirWindowResource*> loaded;
    return loaded;
}
}  // namespace

QirWindowResource::QirWindowResource(int heap, const char* name, const char* path, const char* rootWindow,
                                     bool autoDelete, NuvUIManager* manager, NuvTypeRegistry* registry)
    : NuvResourceBase(heap, name, autoDelete),
      m_path(path),
      m_uiManager(manager),
      m_rootWindow(rootWindow),
      m_registry(registry) {}

QirWindowResource::~QirWindowResource() {
    Deallocate();
}

bool QirWindowResource::Allocate(int heap, int) {
    QirApplication* application = QirApplication::Get();
    // Fonts of the same set are scaled before the window's texts are built.
    if (application && application->m_resourceSetLoader)
        application->m_resourceSetLoader->FlushPendingFonts();

    NuvObject* object = QirReadObjectXmlFile(m_path, m_registry, heap);
    NuvUINode* root = NuvCast<NuvUINode>(object);
    if (!root) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "QirWindowResource::Allocate() %s: no node tree in %s",
               GetName(), m_path.GetFullPath().c_str());
        // The file may have held an object of another type, which is still ours to delete;
        // deleting null does nothing.
        delete object;
        return false;
    }

    NuvUINode* parent = nullptr;
    if (!m_rootWindow.empty() && m_uiManager) parent = m_uiManager->FindNode(m_rootWindow);
    // An empty root name queues the tree with a null parent, while a name that finds nothing
    // leaves it unattached; the window is built either way.
    if (m_uiManager && (parent || m_rootWindow.empty()))
        m_uiManager->AddRootDeferred(parent, root);
    else
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "QirWindowResource::Allocate() %s: root window %s not found",
               GetName(), m_rootWindow.c_str());
    m_window = new QirWindow(root);
    m_window->SetActive(false);
    LoadedWindows().push_back(this);
    return true;
}

void QirWindowResource::Deallocate() {
    if (!m_window) return;
    QirWindowSystem* windowSystem = QirWindowSystem::Get();
    // The slot is left while the tree still exists, because the switch runs the window's exit
    // handlers and hides its root.
    if (windowSystem && windowSystem->GetCurrentWindow() == m_window)
        windowSystem->SetCurrentWindow(nullptr, 1);
    NuvUINode* root = m_window->GetRootNode();
    if (NuvUINode* parent = root->GetParent())
        parent->RemoveChild(root);
    else if (m_uiManager)
        m_uiManager->RemoveNode(root);
    delete m_window;
    m_window = nullptr;
    NuvVector<QirWindowResource*>& loaded = LoadedWindows();
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i] == this) {
            loaded.erase(loaded.begin() + long(i));
            break;
        }
    }
}

void QirWindowResource::ReleaseWindowsOf(NuvUIManager* manager) {
    // Works on a copy, because each Deallocate erases its entry from the shared list and would
    // upset a loop over it.
    const NuvVector<QirWindowResource*> loaded = LoadedWindows();
    for (QirWindowResource* resource : loaded)
        if (resource->m_uiManager == manager) resource->Deallocate();
}

NuvResourceBase* QirWindowResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path) || !HasParameter(list, "root_window")) return nullptr;
    const NuvString managerName = GetStringParameter(list, "ui_manager", "");
    NuvUIManager* manager = nullptr;
    // The loop does not stop at a match, so of two managers entered under one name the later wins.
    // A missing or unknown name falls back to the default manager, then to the window system's.
    for (const NamedManager& entry : m_managers)
        if (!managerName.empty() && entry.m_name == managerName) manager = entry.m_manager;
    if (!manager) manager = m_defaultManager;
    if (!manager && QirWindowSystem::Get()) manager = QirWindowSystem::Get()->GetUIManager();
    return new QirWindowResource(heap, name.c_str(), path.c_str(),
                                 GetStringParameter(list, "root_window", "").c_str(),
                                 GetBoolParameter(list, "auto_delete", false), manager, m_registry);
}

QirWindowResourceInstancer* QirWindowResourceInstancer::FindRegistered() {
    NuvResourceFactory* factory = NuvResourceFactory::Get();
    return factory ? dynamic_cast<QirWindowResourceInstancer*>(factory->FindInstancer("QirWindowResource"))
                   : nullptr;
}

void QirWindowResourceInstancer::RegisterUIManager(const char* name, NuvUIManager* manager,
                                                   bool makeDefault) {
    QirWindowResourceInstancer* instancer = FindRegistered();
    if (!instancer) return;
    instancer->m_managers.push_back({NuvString(name), manager});
    if (makeDefault) instancer->m_defaultManager = manager;
}

void QirWindowResourceInstancer::UnregisterUIManager(NuvUIManager* manager) {
    QirWindowResourceInstancer* instancer = FindRegistered();
    if (!instancer) return;
    // Runs backwards, so an erased entry does not shift those still to be checked; a manager
    // entered under several names loses them all.
    for (size_t i = instancer->m_managers.size(); i-- > 0;)
        if (instancer->m_managers[i].m_manager == manager)
            instancer->m_managers.erase(instancer->m_managers.begin() + long(i));
    if (instancer->m_defaultManager == manager) instancer->m_defaultManager = nullptr;
}

void QirWindowRegisterResourceType(int heap, NuvTypeRegistry* registry) {
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->RegisterType("QirWindowResource", "UI Resource", "NuvResourceBase", nullptr);
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        // A second call keeps the instancer in place, and with it the managers already entered.
        if (!factory->FindInstancer("QirWindowResource"))
            factory->RegisterInstancer("QirWindowResource", new QirWindowResourceInstancer(heap, registry));
    }
}
