/*
 * Describes the engine's base classes to two stores, the central type database and the
 * application's type registry, and gives both the factories that create objects by type name.
 * NuvRegisterCentralTypes has to run first, since it creates the database and the engine factory
 * that NuvRegisterCoreTypes then fills and hands out. The factory pointer and heap numbers are
 * kept in file-level variables between those calls. Base classes such as NuvObject and
 * NuvResourceSet are described once per store, so a changed attribute has to be changed in both
 * blocks. NuvUnregisterCentralTypes ends the sequence.
 */
#include "NuvCoreTypes.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvEVDSContainer.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNURBSSpline.h"
#include "NuvObject.h"
#include "NuvObjectProperties.h"
#include "NuvObjectResource.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvSerialiser.h"
#include "NuvSubObjectSerialiserNamedValueList.h"
#include "NuvSubObjectSerialiserProperties.h"
#include "NuvSubObjectSerialiserResourceSet.h"
#include "NuvTypeRegistry.h"

namespace {
// Null until NuvRegisterCentralTypes has run and again after NuvUnregisterCentralTypes;
// NuvRegisterCoreTypes uses that as its test for a started engine.
NuvEngineObjectFactory* g_engineFactory = nullptr;
int g_heap = 0;
int g_instancerHeap = 0;

// Differs from the binary list in one entry: "NuvVariant" gets a text serialiser here but no
// binary one.
const char* const kTextSerialiserNames[] = {"bool",          "int",        "char",       "float",
                                            "string",        "NuvVector2", "NuvVector3", "NuvVector4",
                                            "NuvQuaternion", "NuvColour",  "NuvVariant", "char*"};
const char* const kBinarySerialiserNames[] = {"bool",          "int",        "char",       "float",
                                              "string",        "NuvVector2", "NuvVector3", "NuvVector4",
                                              "NuvQuaternion", "NuvColour",  "char*"};

// Byte offset of a data member inside its class, measured on a probe object
// (the classes are polymorphic, so offsetof does not apply).
template <class C, class M>
int MemberOffset(M C::*member) {
    // A real object is built and destroyed for each measurement, so C needs a default constructor
    // that can run at this point of start-up.
    C probe;
    return static_cast<int>(reinterpret_cast<const char*>(&(probe.*member)) -
                            reinterpret_cast<const char*>(&probe));
}

// Hands the instancer to the factory; a full factory refuses it and it is
// deleted here.
template <class Factory, class Instancer>
void Register(Factory* factory, const char* typeName, Instancer* instancer) {
    if (!factory->RegisterInstancer(typeName, instancer)) delete instancer;
}

// Makes the class visible to scripts as an object type (an alias of the
// "NuvObject" converter). Without the script binding nothing happens.
void RegisterScriptClass(const char* className) {
    if (NuvLuaTypeDatabase::Get()) NuvLuaTypeDatabase::RegisterAlias(className, "NuvObject");
}
}  // namespace

void NuvRegisterCentralTypes(int heap, int instancerHeap, int interpreterHeap, int stringPoolSize) {
    g_heap = heap;
    g_instancerHeap = instancerHeap;
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Create(heap, interpreterHeap, stringPoolSize);

    // One name both selects the serialiser to create and becomes its key in the database. The
    // format is passed as well, so "int" can be registered once as text and once as binary.
    for (const char* name : kTextSerialiserNames)
        db->RegisterSerialiser(NUV_SERIALISER_TEXT, name,
                               NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, name));
    for (const char* name : kBinarySerialiserNames)
        db->RegisterSerialiser(NUV_SERIALISER_BINARY, name,
                               NuvCreateSerialiserByName(NUV_SERIALISER_BINARY, name));
    db->RegisterSubObjectSerialiser("NuvNamedValueList", new NuvSubObjectSerialiserNamedValueList());
    db->RegisterSubObjectSerialiser("NuvObjectProperties", new NuvSubObjectSerialiserProperties());

    // A repeated call keeps the existing factory, so pointers already handed to a registry are not
    // replaced.
    if (!g_engineFactory) g_engineFactory = new NuvEngineObjectFactory();
}

void NuvRegisterCoreTypes(NuvTypeRegistry* registry) {
    NuvCentralTypeDatabase* db = NuvCentralTypeDatabase::Get();
    // Without a registry, or before NuvRegisterCentralTypes, nothing is registered at all. A
    // missing resource factory is milder: only the steps that use it are skipped.
    if (!registry || !db || !g_engineFactory) return;
    NuvResourceFactory* resources = NuvResourceFactory::Get();

    // Resource instancers.
    if (resources) {
        Register(resources, "NuvResourceSet", new NuvResourceSetInstancer(g_instancerHeap));
        Register(resources, "NuvResourceSetResource", new NuvResourceSetResourceInstancer(g_instancerHeap));
        Register(resources, "NuvObjectResource", new NuvObjectResourceInstancer(g_instancerHeap, registry));
    }

    // Engine objects created by name (nine entries fill the table).
    Register(g_engineFactory, "NuvEVDSContainer", new NuvDefaultInstancer<NuvObject, NuvEVDSContainer>());
    Register(g_engineFactory, "NuvEVDSPath", new NuvDefaultInstancer<NuvObject, NuvEVDSPath>());
    Register(g_engineFactory, "NuvEVDSGraph", new NuvDefaultInstancer<NuvObject, NuvEVDSGraph>());
    Register(g_engineFactory, "NuvEVDSZone", new NuvDefaultInstancer<NuvObject, NuvEVDSZone>());
    Register(g_engineFactory, "NuvEVDSEvent", new NuvDefaultInstancer<NuvObject, NuvEVDSEvent>());
    Register(g_engineFactory, "NuvNURBSSpline", new NuvDefaultInstancer<NuvObject, NuvNURBSSpline>());
    // The creation name is not the class name here: a NuvObjectPropertyRecord is created as
    // "property", while its script alias further down uses GetStaticClassName().
    Register(g_engineFactory, "property", new NuvDefaultInstancer<NuvObject, NuvObjectPropertyRecord>());
    Register(g_engineFactory, "NuvObject", new NuvDefaultInstancer<NuvObject, NuvObject>());
    // Takes the ninth and last usable slot. A tenth Register call would only delete its instancer,
    // with no error shown, so the 10 in NuvEngineObjectFactory has to grow before another type is
    // added.
    Register(g_engineFactory, "NuvObjectProperties",
             new NuvDefaultInstancer<NuvObject, NuvObjectProperties>());

    db->AddObjectFactory(g_engineFactory);
    if (resources) db->AddObjectFactory(resources);

    // Class descriptions of the central database.
    const int objectId = db->RegisterType("NuvObject", "Base Nuv Object", nullptr, nullptr);
    // The offset counts from the start of a NuvObject and carries no type, so the type string
    // beside it has to agree with the member it points to.
    db->AddAttribute(objectId, "object_id", "int", MemberOffset(&NuvObject::m_Id), -1, "ID of this object");
    db->AddAttribute(objectId, "properties", "NuvObjectProperties*", MemberOffset(&NuvObject::m_Properties),
                     -1, "Additional properties on this object");
    // Goes in before NuvResourceSet, whose own registration refers to it by name.
    db->RegisterType("NuvResourceBase", "Base resource type, not instanceable", nullptr, "NuvResourceSet");
    // The serialiser goes first so that the attribute is classified as a list.
    db->RegisterSubObjectSerialiser("NuvResourceSetAccessor", new NuvSubObjectSerialiserResourceSet());
    const int setId = db->RegisterType("NuvResourceSet", "Set of resources", "NuvResourceBase", nullptr);
    // Offset 0 stands for the set itself, not for a data member: the accessor serialiser
    // registered above works on the whole object, which is why MemberOffset is not used.
    db->AddAttribute(setId, "resources", "NuvResourceSetAccessor", 0, -1, "Resources in the resource set");
    db->RegisterType("NuvResourceSetResource", "Resource Set Resource", nullptr, nullptr);
    db->RegisterType("NuvObjectResource", "NuvObject Resource", nullptr, nullptr);

    // The same classes in the type registry.
    NuvLuaClassBinder::Begin<NuvObject>(registry, nullptr)
        .AddVariable("object_id", &NuvObject::m_Id)
        .AddSubObjectAttribute("properties", &NuvObject::m_Properties, 1,
                               new NuvSubObjectSerialiserProperties());
    // NuvResourceBase names NuvObject as its base here, whereas its database entry passes null in
    // that place. Bases are given by name, so each base is begun before the classes that refer to
    // it.
    NuvLuaClassBinder::Begin<NuvResourceBase>(registry, "NuvObject");
    // The list serialiser is a new instance, separate from the one given to the database, so the
    // two stores share no serialiser object.
    NuvLuaClassBinder::Begin<NuvResourceSet>(registry, "NuvResourceBase")
        .AddSelfListAttribute<NuvResourceSet>("resources", "NuvResourceSetAccessor",
                                              new NuvSubObjectSerialiserResourceSet());
    NuvLuaClassBinder::Begin<NuvResourceSetResource>(registry, "NuvObject");
    NuvLuaClassBinder::Begin<NuvObjectResource>(registry, "NuvObject");
    NuvObjectPropertyRecord::Register(registry);

    // Script classes: object values of these types go through the "NuvObject"
    // converter, which needs this registry.
    if (NuvLuaTypeDatabase::Get()) NuvLuaRegisterObjectConverter(registry);
    // "NuvObject" is absent because it is the target of these aliases. Without the script binding
    // the loop runs but RegisterScriptClass does nothing.
    for (const char* name : {"NuvResourceBase", "NuvResourceSet", "NuvResourceSetResource",
                             "NuvObjectResource", NuvObjectPropertyRecord::GetStaticClassName()})
        RegisterScriptClass(name);

    // The registry receives the same factory objects as the database, in the same order, so a type
    // added to a factory is added for both.
    registry->AddObjectFactory(g_engineFactory);
    if (resources) registry->AddObjectFactory(resources);

    // Splines (central database and registry) before the animation
    // containers, whose paths hold one.
    NuvNURBSSpline::Register(registry, db);

    // Animation containers and their elements.
    NuvRegisterEVDSTypes(registry);
}

void NuvUnregisterCentralTypes() {
    // Clearing the pointer after the delete makes a later NuvRegisterCoreTypes return at its first
    // check until NuvRegisterCentralTypes has built a new factory.
    delete g_engineFactory;
    g_engineFactory = nullptr;
    NuvCentralTypeDatabase::Destroy();
}

// Returns null before start-up step 1 and after shutdown, so callers outside that span have to
// check.
NuvEngineObjectFactory* NuvGetEngineObjectFactory() {
    return g_engineFactory;
}

// Gives 0 before start-up; shutdown does not reset it, so the last value stays readable.
int NuvGetCentralTypesHeap() {
    return g_heap;
}

int NuvGetCentralTypesInstancerHeap() {
    return g_instancerHeap;
}
