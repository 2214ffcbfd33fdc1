#pragma once

#include "NuvFactory.h"
#include "NuvVector.h"

class NuvObject;

// Creates objects by registered type name; the registries ask their factories
// in the order they were added.
class NuvObjectFactoryInterface {
public:
    virtual ~NuvObjectFactoryInterface() = default;

    // A new object (owned by the caller), or null when the name is unknown.
    // A non-empty parameter text is passed to Instance, else InstanceDefault.
    virtual NuvObject* Instance(int heap, const char* typeName, const char* parameters) = 0;
    virtual NuvInstancerInterface* GetInstancer(const char* typeName) = 0;
    // Clears instancers, then appends every registered instancer whose
    // GetTypeName equals typeText, with its registered name. Returns the number
    // of registered instancers.
    virtual int FindInstancersOfType(const char* typeText, NuvVector<NuvInstancerInterface*>& instancers,
                                     NuvVector<NuvString>& names) = 0;
};

template <class T, int N>
class NuvObjectFactory : public NuvObjectFactoryInterface, public NuvFactory<T, N> {
public:
    NuvObject* Instance(int heap, const char* typeName, const char* parameters) override {
        NuvInstancer<T>* instancer = this->FindInstancer(typeName);
        if (!instancer) return nullptr;
        T* object = (parameters && parameters[0]) ? instancer->Instance(heap, 0, parameters)
                                                  : instancer->InstanceDefault(heap);
        return object;
    }

    NuvInstancerInterface* GetInstancer(const char* typeName) override {
        return this->FindInstancer(typeName);
    }

    int FindInstancersOfType(const char* typeText, NuvVector<NuvInstancerInterface*>& instancers,
                             NuvVector<NuvString>& names) override {
        instancers.clear();
        const char* text = typeText ? typeText : "";
        for (int i = 0; i < this->GetCount(); ++i) {
            const typename NuvFactory<T, N>::Entry& e = this->GetEntry(i);
            const char* t = e.instancer->GetTypeName();
            if (NuvString(t ? t : "") == text) {
                instancers.push_back(e.instancer);
                names.push_back(e.name);
            }
        }
        return this->GetCount();
    }
};
