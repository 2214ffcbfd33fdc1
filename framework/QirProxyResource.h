#pragma once
// Resources that stand in for one of several candidate resources: each
// candidate is tagged with the values of some application settings (screen
// resolution, language, quality, ...), and after the proxy has been read it
// creates the candidate that fits the device (QirProxyResource: the first
// match) or every candidate that fits (QirProxyResourceSet). Loading and
// unloading the proxy loads and unloads what it created.

#include "NuvNamedValueList.h"
#include "NuvObject.h"
#include "NuvResourceBase.h"
#include "NuvSerialiser.h"
#include "NuvString.h"
#include "NuvVector.h"

class QirProxyResourceContainer;
template <class T, int N>
class NuvObjectFactory;

// Common part of both proxies: the candidates read from the file and the
// setting names the proxy switches on.
class QirProxyResourceBase : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirProxyResourceBase, NuvResourceBase)

    QirProxyResourceBase(int heap, const char* name, const char* resourceParameters, bool autoDelete);
    ~QirProxyResourceBase() override;

    // Chooses among the candidates (once); later calls do nothing.
    void PostLoad() override;

    // Enters the setting under the parameter name, replacing an earlier one.
    static void RegisterUserSetting(const NuvString& name, class QirUserSetting* setting);

    // Null once the choice has been made.
    NuvVector<QirProxyResourceContainer*>* GetCandidates() const { return m_candidates; }
    void AddCandidate(QirProxyResourceContainer* candidate);
    const NuvString& GetResourceParameters() const { return m_resourceParameters; }

protected:
    // True when every setting named in the resource parameters accepts the
    // candidate's value at the same field position.
    bool Matches(const QirProxyResourceContainer& candidate) const;
    // Called for each matching candidate in list order.
    virtual void OnMatch(QirProxyResourceContainer& candidate) = 0;

private:
    NuvVector<QirProxyResourceContainer*>* m_candidates;
    NuvString m_resourceParameters;
};

class QirProxyResource : public QirProxyResourceBase {
public:
    NUV_RUNTIME_TYPE(QirProxyResource, QirProxyResourceBase)

    QirProxyResource(int heap, const char* name, const char* resourceName, const char* resourceParameters,
                     bool optional, bool autoDelete);
    ~QirProxyResource() override;

    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    NuvResourceBase* GetSelected() const { return m_selected; }
    const NuvString& GetResourceName() const { return m_resourceName; }
    bool IsOptional() const { return m_optional; }

protected:
    void OnMatch(QirProxyResourceContainer& candidate) override;

private:
    NuvResourceBase* m_selected = nullptr;
    NuvString m_resourceName;
    bool m_optional;
    bool m_chosen = false;
};

class QirProxyResourceSet : public QirProxyResourceBase {
public:
    NUV_RUNTIME_TYPE(QirProxyResourceSet, QirProxyResourceBase)

    QirProxyResourceSet(int heap, const char* name, const char* resourceParameters, bool autoDelete);
    ~QirProxyResourceSet() override;

    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    const NuvVector<NuvResourceBase*>& GetSelected() const { return m_selected; }

protected:
    void OnMatch(QirProxyResourceContainer& candidate) override;

private:
    NuvVector<NuvResourceBase*> m_selected;
};

// One candidate of a proxy: the resource type to create, the setting values
// it is meant for and the parameters handed to the type's instancer.
class QirProxyResourceContainer : public NuvObject {
public:
    NUV_RUNTIME_TYPE(QirProxyResourceContainer, NuvObject)

    QirProxyResourceContainer(const char* className, const char* resourceKey);
    ~QirProxyResourceContainer() override;

    // Creates the resource through the instancer of the class name with the
    // instancer data as its parameter text; null when that fails.
    NuvResourceBase* CreateResource(int heap);
    // Sets the instancer data's "name", replacing or adding it.
    void SetResourceName(const NuvString& name);

    const NuvString& GetClassNameText() const { return m_className; }
    const NuvString& GetResourceKey() const { return m_resourceKey; }
    NuvNamedValueList& GetInstancerData() { return m_instancerData; }

    NuvString m_className;
    NuvString m_resourceKey;
    NuvNamedValueList m_instancerData;
};

// Reads the "resources" list of a proxy: every element is read as an object
// and, when it is a candidate, appended to the proxy's candidates.
class QirSubObjectSerialiserProxy : public NuvSubObjectSerialiser {
public:
    bool ReadElement(NuvStreamer* streamer, void* container, int index, int count, const NuvString& tag,
                     NuvStream* text) override;
    bool WriteElement(NuvStreamer* streamer, void* container, int index, NuvString& elementName,
                      NuvStream* out) override;
    int GetCount(void* container) override;
    bool RemoveElement(void* container, const char* name) override;
    void* GetElement(void* container, int index) override;
};

class QirProxyResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit QirProxyResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}
    const char* GetTypeName() const override { return "QirProxyResource"; }
    // Null unless both name and resource_name are non-empty.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

class QirProxyResourceSetInstancer : public NuvResourceInstancerBase {
public:
    explicit QirProxyResourceSetInstancer(int heap) : NuvResourceInstancerBase(heap) {}
    const char* GetTypeName() const override { return "QirProxyResourceSet"; }
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

class QirProxyResourceContainerInstancer : public NuvInstancer<NuvObject> {
public:
    const char* GetTypeName() const override { return "QirProxyResourceContainerInstancer"; }
    // Null unless class_name names a registered resource type and
    // resource_key is given.
    NuvObject* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

// Registers, in this order: the list serialiser "QirProxyResourceAccessor";
// the classes "QirProxyResourceBase" (with its "resources" list),
// "QirProxyResource" and "QirProxyResourceSet" and their resource instancers;
// the class "QirProxyResourceContainer" with its "instancer_data" list (through
// the serialiser "PROXY_INSTANCER_LIST") and its instancer in the object
// factory. Each registry is skipped when it does not exist.
void QirProxyRegisterTypes(int heap, NuvObjectFactory<NuvObject, 40>* objectFactory);
