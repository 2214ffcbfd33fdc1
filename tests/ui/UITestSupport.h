// Shared pieces of the UI tests: a registry that knows the UI classes, object
// XML reading, and an event handler that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "INuvUIEventHandler.h"
#include "NuvCoreTypes.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvObjectFactory.h"
#include "NuvStreamMemory.h"
#include "NuvStreamerXML2.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvUITypeRegistration.h"

namespace uitest {

// Sets up the engine's type system so that a test can turn XML text into UI objects, and writes
// event callbacks down as text that a test can compare. A UIRegistry has to stay alive while a
// test reads through it, since its destructor takes down both the type registry and the Lua
// binding. Nodes come back as raw pointers, which the test must delete or hand on. The handler
// keeps its records in the order of the calls.
class UIRegistry {
public:
    UIRegistry() {
        NuvLuaBindingInitialise(0);
        registry = new NuvTypeRegistry(1);
        NuvRegisterCoreTypes(registry);
        registry->AddObjectFactory(&factory);
        NuvUIRegisterValueTypes(registry);
        NuvUIRegisterNodeTypes(registry, &factory);
    }
    ~UIRegistry() {
        // Deleted here, before the factory member goes, because the registry holds a pointer to
        // that factory. The Lua binding, started first, is shut down last.
        delete registry;
        NuvLuaBindingShutdown();
    }

    NuvObject* Read(const std::string& xml) {
        NuvStreamMemory in((void*)xml.data(), xml.size(), xml.size(), 0);
        NuvStreamerXML2 reader(0, registry, nullptr, false);
        return reader.ReadObject(&in, 0, nullptr);
    }
    NuvUINode* ReadNode(const std::string& xml) {
        NuvObject* object = Read(xml);
        NuvUINode* node = NuvCast<NuvUINode>(object);
        // A null node means that nothing was read or that the object is no UI node. The caller
        // sees null in both cases, so the unwanted object has to be freed here.
        if (!node) delete object;
        return node;
    }

    NuvObjectFactory<NuvObject, 40> factory;
    NuvTypeRegistry* registry = nullptr;
};

// A node named so, with dimensions.
inline NuvUINode* MakeNode(const char* name, float w = 0.0f, float h = 0.0f) {
    NuvUINode* node = new NuvUINode();
    node->SetNodeName(name);
    node->SetDimensions({w, h, 0.0f});
    return node;
}

// Records every report as one line of text: "<kind> <node> ...".
class RecordingHandler : public INuvUIEventHandler {
public:
    bool OnFocusChanged(NuvUINode* node, bool gained) override {
        Add(std::string(gained ? "gained " : "lost ") + Name(node));
        return true;
    }
    bool OnSelectionChanged(NuvUINode* node, NuvUINode* previous, NuvUINode* selected) override {
        // Moving from nothing to "ice" in "list" gives "selection list null->ice".
        Add("selection " + Name(node) + " " + Name(previous) + "->" + Name(selected));
        return true;
    }
    bool OnMouseClick(NuvUINode* node, const NuvUIMouseEvent&) override {
        Add("mouse " + Name(node));
        return true;
    }
    bool OnAction(NuvUINode* node, int32_t type, int32_t, int32_t, int32_t) override {
        Add("action " + Name(node) + " " + std::to_string(type));
        // Every action is recorded, but just the type in handledAction is reported as handled:
        // with 3 set, type 3 returns true and type 4 false.
        return type == handledAction;
    }
    bool OnTouch(NuvUINode* node, const NuvUITouchEvent&) override {
        Add("touch " + Name(node));
        return true;
    }
    bool OnClick(NuvUINode* node, int32_t) override {
        Add("click " + Name(node));
        return true;
    }
    bool OnValueChanged(NuvUINode* node, float, float) override {
        Add("value " + Name(node));
        return true;
    }
    bool OnTextChanged(NuvUINode*, const char*) override { return false; }
    bool OnCreate(NuvUINode* node) override {
        Add("create " + Name(node));
        return true;
    }

    // The records that start with the prefix, in order.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        // A plain prefix match, so "click ok" also finds "click okay". An empty prefix returns all
        // records.
        for (const std::string& r : records)
            if (r.compare(0, prefix.size(), prefix) == 0) out.push_back(r);
        return out;
    }

    std::vector<std::string> records;
    int32_t handledAction = -1;

private:
    static std::string Name(NuvUINode* node) { return node ? node->GetNodeName().c_str() : "null"; }
    void Add(const std::string& r) { records.push_back(r); }
};

}  // namespace uitest
