#pragma once
// A window as a resource: loading reads its node tree from object XML, queues
// it under the named root window of its UI manager and wraps it in a
// QirWindow that starts inactive; unloading takes the tree out of the UI (the
// window system first leaves it when it is the current window) and deletes
// it. Resource names are "<root window>/<window>".

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

class NuvTypeRegistry;
class NuvUIManager;
class QirWindow;

class QirWindowResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirWindowResource, NuvResourceBase)

    // manager and registry are borrowed.
    QirWindowResource(int heap, const char* name, const char* path, const char* rootWindow, bool autoDelete,
                      NuvUIManager* manager, NuvTypeRegistry* registry);
    ~QirWindowResource() override;

    // False when the file holds no node tree. A root window that is named
    // but absent leaves the tree out of the UI; the window still loads.
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    // Takes the windows of every loaded window resource of the manager out
    // of it and deletes them, before the manager deletes its roots (a tree
    // under a root window would otherwise be deleted twice).
    static void ReleaseWindowsOf(NuvUIManager* manager);

    // The window while loaded, else null.
    QirWindow* GetWindow() const { return m_window; }
    NuvUIManager* GetUIManager() const { return m_uiManager; }
    const NuvString& GetRootWindowName() const { return m_rootWindow; }
    // The window's tree file.
    const NuvFilePath& GetPath() const { return m_path; }

private:
    NuvFilePath m_path;
    QirWindow* m_window = nullptr;
    NuvUIManager* m_uiManager;
    NuvString m_rootWindow;
    NuvTypeRegistry* m_registry;
};

class QirWindowResourceInstancer : public NuvResourceInstancerBase {
public:
    // registry: the type registry window trees are read with (borrowed).
    QirWindowResourceInstancer(int heap, NuvTypeRegistry* registry)
        : NuvResourceInstancerBase(heap), m_registry(registry) {}
    const char* GetTypeName() const override { return "QirWindowResource"; }
    // Null without name, path or root_window. The manager is the one
    // registered under "ui_manager", else the default one.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

    // Enters the manager under the name (and as the default) in the
    // registered instancer.
    static void RegisterUIManager(const char* name, NuvUIManager* manager, bool makeDefault);
    // Forgets the manager wherever the registered instancer holds it.
    static void UnregisterUIManager(NuvUIManager* manager);

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }

private:
    struct NamedManager {
        NuvString m_name;
        NuvUIManager* m_manager = nullptr;
    };
    static QirWindowResourceInstancer* FindRegistered();

    NuvVector<NamedManager> m_managers;
    NuvUIManager* m_defaultManager = nullptr;
    NuvTypeRegistry* m_registry;
};

// Registers "QirWindowResource" ("UI Resource") with the central type
// database and its instancer with the resource factory (each when present).
void QirWindowRegisterResourceType(int heap, NuvTypeRegistry* registry);
