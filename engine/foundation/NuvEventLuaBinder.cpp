/*
 * Makes the event binder class known to scripts and the type registry, and frees each binder's
 * invoker.
 */
#include "NuvEventLuaBinder.h"

#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"

NuvEventLuaBinder::~NuvEventLuaBinder() {
    // Runs Invoker's destructor, which unsubscribes from the event if subscribed, so the event
    // must still exist then.
    delete m_invoker;
}

void NuvEventLuaBinder::RegisterClass(NuvTypeRegistry* registry) {
    // Invokers of class methods stay with the class for the life of the program.
    static NuvLuaObjectInvoker<NuvEventLuaBinder, void, const NuvString&> s_add(&NuvEventLuaBinder::Add);
    static NuvLuaObjectInvoker<NuvEventLuaBinder, void, const NuvString&> s_remove(
        &NuvEventLuaBinder::Remove);

    NuvLuaTypeDatabase::RegisterAlias("NuvEventLuaBinder", "NuvObject");
    if (!registry) return;
    // A repeated call stops here, so the methods are not added twice.
    if (registry->FindType("NuvEventLuaBinder")) return;
    NuvLuaClassBinder::Begin<NuvEventLuaBinder>(registry, "NuvObject")
        .AddMethod("Add", "void", "string&", &s_add, "Adds a script handler by function name")
        .AddMethod("Remove", "void", "string&", &s_remove, "Removes the first script handler of that name");
}
