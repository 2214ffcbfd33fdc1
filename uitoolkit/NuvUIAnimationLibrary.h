#pragma once
// A loadable set of named UI animations (EVDS containers), read from object
// XML:
//
//     <NuvUIAnimationLibrary><animations>
//         <NuvEVDSContainer><name>fade_in</name>
//             <graphs><NuvEVDSGraph><name>,alpha</name><points>...</points></NuvEVDSGraph></graphs>
//             <events><NuvEVDSEvent><name>done</name><eventtype>end</eventtype><time>1</time></NuvEVDSEvent></events>
//         </NuvEVDSContainer>
//     </animations></NuvUIAnimationLibrary>
//
// After loading, every container and each of its paths, graphs and events
// has a handle in the library's own handle table, so that playing animations
// refer to them weakly. The library owns its containers.

#include "NuvHandleManager.h"
#include "NuvObject.h"
#include "NuvObjectFactory.h"
#include "NuvVector.h"

class NuvEVDSContainer;
class NuvTypeRegistry;

class NuvUIAnimationLibrary : public NuvObject {
    NUV_RUNTIME_TYPE(NuvUIAnimationLibrary, NuvObject)
public:
    static constexpr int kHandleIndexBits = 13;
    static constexpr int kHandleSerialBits = 15;

    NuvUIAnimationLibrary();
    // Deletes the containers, then the handle table.
    ~NuvUIAnimationLibrary() override;
    NuvUIAnimationLibrary(const NuvUIAnimationLibrary&) = delete;
    NuvUIAnimationLibrary& operator=(const NuvUIAnimationLibrary&) = delete;

    // Gives the containers and their elements their handles.
    void PostLoad() override;

    // The first container of that name, or null.
    NuvEVDSContainer* FindAnimation(const char* name) const;
    // Takes ownership (for libraries built in code); handles follow at PostLoad.
    void AddAnimation(NuvEVDSContainer* container) { m_animations.push_back(container); }
    const NuvVector<NuvEVDSContainer*>& GetAnimations() const { return m_animations; }
    NuvHandleManager* GetHandleManager() const { return m_handles; }

    // Gives a container and each of its paths, graphs and events a handle in
    // the table (elements that already have one keep it).
    static void RegisterHandles(NuvEVDSContainer* container, NuvHandleManager* handles);

    // The class "NuvUIAnimationLibrary" (base "NuvObject", after the EVDS
    // classes) with its "animations" list, and its instancer in the factory.
    template <int N>
    static void RegisterType(NuvTypeRegistry* registry, NuvFactory<NuvObject, N>* factory) {
        if (factory && !factory->FindInstancer(GetStaticClassName())) {
            auto* instancer = new NuvDefaultInstancer<NuvObject, NuvUIAnimationLibrary>();
            if (!factory->RegisterInstancer(GetStaticClassName(), instancer)) delete instancer;
        }
        RegisterClass(registry);
    }
    static void RegisterClass(NuvTypeRegistry* registry);

private:
    NuvVector<NuvEVDSContainer*> m_animations;
    NuvHandleManager* m_handles;
};
