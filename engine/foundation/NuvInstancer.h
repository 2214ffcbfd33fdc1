#pragma once

#include "NuvString.h"

// Creates objects of one registered type from a parameter text. The parameter
// spec lists '|'-separated entries of "name,type,description" ('*' after a name
// marks a required parameter); Instance receives "name=value|" items.
class NuvInstancerInterface {
public:
    NuvInstancerInterface() = default;

    // The override text when one was set, else the class's built-in spec.
    virtual const char* GetParameterSpec() const {
        return m_hasSpecOverride ? m_specOverride.c_str() : GetBuiltInParameterSpec();
    }
    // A descriptive type text; the base answers the empty text.
    virtual const char* GetTypeName() const { return ""; }
    virtual ~NuvInstancerInterface() = default;

    void SetParameterSpecOverride(const char* spec) {
        m_specOverride = spec ? spec : "";
        m_hasSpecOverride = true;
    }

protected:
    virtual const char* GetBuiltInParameterSpec() const { return ""; }

private:
    NuvString m_specOverride;
    bool m_hasSpecOverride = false;
};

template <class T>
class NuvInstancer : public NuvInstancerInterface {
public:
    // Returns a new object in the given heap, or null.
    virtual T* Instance(int heap, int flag, const char* parameters) = 0;
    // Creates an object without parameters; the shared default passes the
    // empty parameter text to Instance.
    virtual T* InstanceDefault(int heap) { return Instance(heap, 0, ""); }
};

// Creates a C with its default constructor; a non-zero flag creates nothing.
template <class T, class C>
class NuvDefaultInstancer : public NuvInstancer<T> {
public:
    T* Instance(int heap, int flag, const char* parameters) override {
        (void)heap;
        (void)parameters;
        if (flag != 0) return nullptr;
        return new C();
    }
};
