#include "NuvCoreTypes.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvObject.h"
#include "NuvObjectProperties.h"
#include "NuvResourceFactory.h"
#include "NuvSerialiser.h"
#include "NuvSubObjectSerialiserNamedValueList.h"
#include "NuvTypeRegistry.h"

namespace
{
NuvEngineObjectFactory* g_engineFactory = nullptr;
int g_heap = 0;
int g_instancerHeap = 0;

const char* const kTextSerialiserNames[] = {"bool",       "int",        "char",          "float",
                                            "string",     "NuvVector2", "NuvVector3",    "NuvVector4",
                                            "NuvQuaternion", "NuvColour", "NuvVariant", "char*"};
const char* const kBinarySerialiserNames[] = {"bool",       "int",        "char",       "float",
                                              "string",     "NuvVector2", "NuvVector3", "NuvVector4",
                                              "NuvQuaternion", "NuvColour", "char*"};
} // namespace

void NuvRegisterCentralTypes(int heap, int instancerHeap, int interpreterHeap, int stringPoolSize)
{
    g_heap = heap;
    g_instancerHeap = instancerHeap;
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Create(heap, interpreterHeap, stringPoolSize);

    for (const char* name : kTextSerialiserNames)
        db->RegisterSerialiser(NUV_SERIALISER_TEXT, name, NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, name));
    for (const char* name : kBinarySerialiserNames)
        db->RegisterSerialiser(NUV_SERIALISER_BINARY, name, NuvCreateSerialiserByName(NUV_SERIALISER_BINARY, name));
    db->RegisterSubObjectSerialiser("NuvNamedValueList", new NuvSubObjectSerialiserNamedValueList());

    if (!g_engineFactory)
        g_engineFactory = new NuvEngineObjectFactory();
}

void NuvRegisterCoreTypes(NuvTypeRegistry* registry)
{
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Get();
    if (!registry || !db || !g_engineFactory)
        return;
    NuvResourceFactory* resources = NuvResourceFactory::Get();

    g_engineFactory->RegisterInstancer("NuvObject", new NuvDefaultInstancer<NuvObject, NuvObject>());
    g_engineFactory->RegisterInstancer("NuvObjectProperties",
                                       new NuvDefaultInstancer<NuvObject, NuvObjectProperties>());

    db->AddObjectFactory(g_engineFactory);
    if (resources)
        db->AddObjectFactory(resources);

    db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr);
    NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr)
        .AddMethodValue<NuvObject, uint32_t>("object_id", &NuvObject::GetId, &NuvObject::SetId, NUV_TYPEID_UINT,
                                             "uint");

    registry->AddObjectFactory(g_engineFactory);
    if (resources)
        registry->AddObjectFactory(resources);
}

void NuvUnregisterCentralTypes()
{
    delete g_engineFactory;
    g_engineFactory = nullptr;
    NuvCentralTypeDatabase::Destroy();
}

NuvEngineObjectFactory* NuvGetEngineObjectFactory()
{
    return g_engineFactory;
}

int NuvGetCentralTypesHeap()
{
    return g_heap;
}

int NuvGetCentralTypesInstancerHeap()
{
    return g_instancerHeap;
}
