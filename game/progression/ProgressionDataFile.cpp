/*
 * Reads an XML data file whole into memory, parses it and hands each child of the root to the
 * caller's visitor, and registers the resource types of such files. The buffer, stream and tree
 * are locals of the read, so a visitor must copy the fields it keeps.
 */
#include "ProgressionDataFile.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvFileBuffer.h"
#include "NuvLog.h"
#include "NuvResourceFactory.h"
#include "NuvStreamMemory.h"

bool ReadProgressionRecords(const NuvFilePath& path, const char* owner,
                            const std::function<void(const NuvParseTreeNode&)>& visit) {
    NuvFileBuffer file;
    if (!file.Load(path)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "%s: unable to read %s", owner, path.GetFullPath().c_str());
        return false;
    }
    NuvStreamMemory stream(file.GetData(), file.GetSize(), file.GetSize(), -1);
    NuvParseTree tree(-1);
    const NuvParseTreeNode* root = tree.ReadDocument(&stream, -1);
    if (!root) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "%s: %s is not an XML document", owner,
               path.GetFullPath().c_str());
        return false;
    }
    // Visiting starts only after the document has parsed, so a failed read delivers no records.
    for (int i = 0; i < root->GetChildCount(); ++i) visit(*root->GetChild(i));
    return true;
}

bool IsProgressionTrueText(const NuvString& text) {
    return text == "TRUE" || text == "true" || text == "True";
}

// Takes the instancer: it is deleted here without a factory, when the class already has one, or
// when the factory refuses it.
void RegisterProgressionResourceType(const char* className, const char* description,
                                     NuvResourceInstancerBase* instancer) {
    if (NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get()) {
        if (!database->FindType(className))
            database->RegisterType(className, description, "NuvResourceBase", nullptr);
    }
    NuvResourceFactory* factory = NuvResourceFactory::Get();
    if (!factory || factory->FindInstancer(className) || !factory->RegisterInstancer(className, instancer))
        delete instancer;
}
