#pragma once
// Resources that load sound data through resource sets: an event project
// (QirFMODProjectResource, files with the extension "fev") and an event group
// or sound bank (QirAudioResource; a bank is a value ending in ".fsb").

#include "NuvResourceBase.h"
#include "NuvString.h"

class QirSoundBank;
class QirSoundProject;

class QirAudioResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirAudioResource, NuvResourceBase)

    QirAudioResource(int heap, const char* name, const char* value, bool streaming, bool autoDelete);
    ~QirAudioResource() override;

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;
    void PostLoad() override {}

    const NuvString& GetValue() const { return m_value; }
    bool IsStreaming() const { return m_streaming; }
    QirSoundBank* GetSound() const { return m_sound; }

private:
    bool IsBank() const;

    NuvString m_value;
    bool m_streaming;
    QirSoundBank* m_sound = nullptr;
};

class QirFMODProjectResource : public NuvResourceBase {
public:
    // No runtime-type group of its own: it answers as the resource base.
    QirFMODProjectResource(int heap, const char* name, const char* path);
    ~QirFMODProjectResource() override;

    void GetCreationParameters(NuvNamedValueList& parameters) const override;
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    const NuvString& GetPath() const { return m_path; }
    QirSoundProject* GetProject() const { return m_project; }

private:
    NuvString m_path;
    QirSoundProject* m_project = nullptr;
};

class QirAudioResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit QirAudioResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}

    const char* GetTypeName() const override { return "QirAudioResource"; }
    // A value whose extension is "fev" (any case) makes a project resource;
    // anything else an audio resource. Null without name or value.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;

    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

// Registers "QirAudioResource" ("Sound Resource") with the central type
// database and its instancer with the resource factory (each when present).
void QirAudioRegisterResourceTypes(int heap);
