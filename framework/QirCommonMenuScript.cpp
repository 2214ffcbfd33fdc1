/*
 * Registers the audio script functions before running the script, so that it can call them; they
 * stay registered even when the script or the interpreter is absent and false is returned.
 */
#include "QirCommonMenuScript.h"

#include "NuvCentralTypeDatabase.h"
#include "NuvLog.h"
#include "NuvLuaInterpreter.h"
#include "NuvResourceSet.h"
#include "QirAudio.h"

bool QirCommonMenuScript::Run() {
    QirAudio::RegisterLuaFunctions();
    if (!NuvResourceSet::FindGlobal(kResourceName)) return false;
    NuvCentralTypeDatabase* database = NuvCentralTypeDatabase::Get();
    NuvLuaInterpreter* interpreter = database ? database->GetInterpreter() : nullptr;
    if (!interpreter) return false;
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Running the common menu script %s", kResourceName);
    return interpreter->RunResource(kResourceName);
}
