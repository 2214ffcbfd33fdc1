#pragma once
// The base of the game's share kinds: a named kind with a hook and three
// operations each kind supplies (no caller relies on them yet).

#include "NuvObject.h"
#include "NuvString.h"

class QirVirality : public NuvObject {
    NUV_RUNTIME_TYPE(QirVirality, NuvObject)
public:
    explicit QirVirality(const NuvString& kind) : m_kind(kind) {}
    ~QirVirality() override = default;

    const NuvString& GetKind() const { return m_kind; }

    virtual void OnShareHook() {}
    virtual int GetShareState() const = 0;
    virtual void ResetShare() = 0;
    virtual int GetShareReward() const = 0;

private:
    NuvString m_kind;
};
