#pragma once
#include "NuvFactory.h"
#include "NuvLocaleInterface.h"

// Creates one language class; the parameters are ignored.
template <class C>
class NuvLocaleInstancer : public NuvInstancer<NuvLocaleInterface> {
public:
    const char* GetTypeName() const override { return "NuvLocaleInterface"; }
    NuvLocaleInterface* Instance(int heap, int flag, const char* parameters) override {
        (void)heap;
        (void)flag;
        (void)parameters;
        return new C();
    }
};

// The table of languages by two-letter code ("nl", "uk", "us", "fr", "fc",
// "de", "it", "ja", "pr", "sp", "sv", "zh").
class NuvLocaleFactory : public NuvFactory<NuvLocaleInterface, 50> {
public:
    explicit NuvLocaleFactory(int heap = 0);
    ~NuvLocaleFactory() override;

    // False without taking the instancer when 49 codes are registered.
    bool AddInstancer(const char* code, NuvInstancer<NuvLocaleInterface>* instancer);

    // A new locale for the code (the caller owns it), or null for an unknown code.
    NuvLocaleInterface* Create(int heap, const char* code, const char* parameters = "");
};
