#pragma once
// A string-table file loaded as a resource: while loaded, its translator is
// registered with the translation manager under the resource's translation
// key.

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

class NuvTranslatorStringTable;

class QirStringTableResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirStringTableResource, NuvResourceBase)

    QirStringTableResource(int heap, const char* name, const char* path, const char* translationKey,
                           bool autoDelete);
    ~QirStringTableResource() override;

    // Loads the table and registers it; false (nothing registered) when the
    // file cannot be loaded.
    bool Allocate(int heap, int flag) override;
    // Removes the translator from the manager; the table stays with the
    // resource until it is deleted.
    void Deallocate() override;

    const NuvString& GetTranslationKey() const { return m_translationKey; }
    const NuvFilePath& GetPath() const { return m_path; }
    NuvTranslatorStringTable* GetTranslator() const { return m_translator; }

private:
    NuvString m_translationKey;
    NuvFilePath m_path;
    NuvTranslatorStringTable* m_translator;
    bool m_registered = false;
};

class QirStringTableResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit QirStringTableResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}
    const char* GetTypeName() const override { return "QirStringTableResource"; }
    // Null without name, path or translation_key.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

// Registers "QirStringTableResource" ("String Table Resource") with the central
// type database and its instancer with the resource factory (each when present).
void QirStringTableRegisterResourceType(int heap);
