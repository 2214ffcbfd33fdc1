/*
 * Builds string table resources from parameter text and ties each table's place in the translation
 * manager to the life of its resource. The factory's instancer checks the parameters and
 * constructs the resource; Allocate then loads the file and registers the translator, and
 * Deallocate or the destructor withdraws it. These steps share m_registered, which is set only
 * after AddTranslator and decides whether there is anything to take back.
 */
#include "QirStringTableResource.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvLog.h"
#include "NuvResourceFactory.h"
#include "NuvTranslationManager.h"
#include "NuvTranslatorStringTable.h"

// Entries are separated by a bar, each with a name, a type and a description; Instance refuses to
// build without the starred ones.
const char* const QirStringTableResourceInstancer::kSpec =
    "name*,String,The internal name of the string table resource|path*,String,The file path to the string "
    "table "
    "resource|translation_key*,String,The translation key that the table will be bound "
    "to|auto_delete,Boolean,"
    "whether this resource deletes itself when refcount=0";

QirStringTableResource::QirStringTableResource(int heap, const char* name, const char* path,
                                               const char* translationKey, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete),
      m_translationKey(translationKey),
      m_path(path),
      m_translator(new NuvTranslatorStringTable()) {}

QirStringTableResource::~QirStringTableResource() {
    // The manager owns what is registered with it; take the table back first.
    if (m_registered) {
        if (NuvTranslationManager* manager = NuvTranslationManager::GetGlobal())
            manager->RemoveTranslator(m_translator);
        m_registered = false;
    }
    // Comes after the removal above, or the manager would be left with a pointer to a freed table.
    delete m_translator;
    m_translator = nullptr;
}

bool QirStringTableResource::Allocate(int heap, int) {
    NuvString path = m_path.GetFullPath();
    if (!m_translator->Load(heap, path)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "String table %s: unable to load %s", GetName(),
               path.c_str());
        return false;
    }
    NuvTranslationManager* manager = NuvTranslationManager::GetGlobal();
    // A second Allocate without a Deallocate reloads the same translator, and the flag keeps it
    // from being added twice. Without a manager the load still counts as success, but the table
    // stays unregistered.
    if (manager && !m_registered) {
        manager->AddTranslator(m_translationKey, m_translator);
        m_registered = true;
    }
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "String table %s loaded under '%s' (%d entries)", GetName(),
           m_translationKey.c_str(), (int)m_translator->GetEntryCount());
    return true;
}

void QirStringTableResource::Deallocate() {
    // Makes repeated calls, or one before a successful Allocate, harmless. The translator object
    // is kept, so a later Allocate can load into it and register it again.
    if (!m_registered) return;
    if (NuvTranslationManager* manager = NuvTranslationManager::GetGlobal())
        manager->RemoveTranslator(m_translator);
    m_registered = false;
}

NuvResourceBase* QirStringTableResourceInstancer::Instance(int heap, int, const char* parameters) {
    NuvNamedValueList list(10, m_heap);
    NuvString name, path;
    if (!ParseNameAndPath(parameters, list, name, path) || !HasParameter(list, "translation_key"))
        return nullptr;
    // auto_delete is optional and falls back to false.
    return new QirStringTableResource(heap, name.c_str(), path.c_str(),
                                      GetStringParameter(list, "translation_key", "").c_str(),
                                      GetBoolParameter(list, "auto_delete", false));
}

void QirStringTableRegisterResourceType(int heap) {
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get())
        database->RegisterType("QirStringTableResource", "String Table Resource", "NuvResourceBase", nullptr);
    if (NuvResourceFactory* factory = NuvResourceFactory::Get()) {
        if (!factory->FindInstancer("QirStringTableResource"))
            factory->RegisterInstancer("QirStringTableResource", new QirStringTableResourceInstancer(heap));
    }
}
