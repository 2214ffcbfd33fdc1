#pragma once
// A menu script as a resource: when it loads, it runs once in the menu
// script state under its resource name. A script that causes its own
// resource to load again while it runs is not run a second time.

#include "NuvLuaResource.h"

class QirMenuLuaScriptResource : public NuvLuaResource {
public:
    NUV_RUNTIME_TYPE(QirMenuLuaScriptResource, NuvLuaResource)

    QirMenuLuaScriptResource(int heap, const char* name, const char* path, bool autoDelete)
        : NuvLuaResource(heap, name, path, autoDelete) {}

    // False when the file cannot be read; a script error still loads it.
    bool Allocate(int heap, int flag) override;

private:
    bool m_running = false;
};

class QirMenuLuaScriptResourceInstancer : public NuvLuaResourceInstancer {
public:
    explicit QirMenuLuaScriptResourceInstancer(int heap) : NuvLuaResourceInstancer(heap) {}
    const char* GetTypeName() const override { return "QirMenuLuaScriptResource"; }
    // Null without name or path.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
};

// Registers "QirMenuLuaScriptResource" ("Menu Lua Script resource") with the
// central type database and its instancer with the resource factory.
void QirMenuLuaScriptRegisterResourceType(int heap);
