#pragma once
// Makes font resources from resource-set entries ("NuvFontResource": name,
// path, auto_delete) and hands each to the application's resource-set loader,
// which scales the font once it is loaded (FlushPendingFonts).

#include "NuvResourceBase.h"

class QirResourceSetLoader;

class QirFontResourceInstancer : public NuvResourceInstancerBase {
public:
    // loader: borrowed; null means the application's loader at the time of
    // each Instance (none before post-initialisation).
    explicit QirFontResourceInstancer(int heap, QirResourceSetLoader* loader = nullptr)
        : NuvResourceInstancerBase(heap), m_loader(loader) {}

    const char* GetTypeName() const override { return "NuvFontResource"; }
    // Null without name or path.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }

private:
    QirResourceSetLoader* m_loader;
};
