/*
 * Runs a menu script in the application's Lua host as part of allocating its resource. The
 * instancer builds such resources from a parameter string, and the registration function makes the
 * type and the instancer known.
 */
#include "QirMenuLuaScriptResource.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvResourceFactory.h"
#include "QirApplication.h"
#include "QirMenuLua.h"

bool QirMenuLuaScriptResource::Allocate(int heap, int flag) {
    // The script may ask for its own resource while it runs; that nested call gets success here
    // instead of starting the script again inside itself.
    if (m_running) return true;
    if (!NuvLuaResource::Allocate(heap, flag)) return false;
    m_running = true;
    QirApplication* application = QirApplication::Get();
    // The script's result is not used: allocation succeeds even when the script fails or there is
    // no host to run it.
    if (QirMenuLua* menuLua = application ? application->m_menuLua : nullptr)
        menuLua->RunScriptResource(GetName());
    m_running = false;
    return true;
}

NuvResourceBase* QirMenuLuaScriptResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path)) return nullptr;
    return new QirMenuLuaScriptResource(heap, name.c_str(), path.c_str(),
                                        GetBoolParameter(list, "auto_delete", false));
}

void QirMenuLuaScriptRegisterResourceType(int heap) {
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->RegisterType("QirMenuLuaScriptResource", "Menu Lua Script resource", "NuvLuaResource",
                               nullptr);
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        // Tested first so that a repeated call does not create a second instancer.
        if (!factory->FindInstancer("QirMenuLuaScriptResource"))
            factory->RegisterInstancer("QirMenuLuaScriptResource",
                                       new QirMenuLuaScriptResourceInstancer(heap));
    }
}
