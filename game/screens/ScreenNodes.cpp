/*
 * Wraps the singletons and the window system behind free functions, so that menu code can ask for
 * a record, a node, a text or a sound in one call. Nothing is cached: each lookup runs afresh, so
 * a window or profile that changes is picked up by the next call. The node lookups pass null
 * along, so CurrentRoot, Tagged and SetVisible can be chained without a test between them.
 */
#include "ScreenNodes.h"

#include "AppGameProfile.h"
#include "GameProfile.h"
#include "NuvTranslationManager.h"
#include "NuvUIImageInterface.h"
#include "NuvUINode.h"
#include "QirAudio.h"
#include "QirStoreManager.h"
#include "QirUIPopulatorManager.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"
#include "UnlockManager.h"

namespace screens {

GameProfile* Profile() {
    return AppGameProfile();
}

QirStoreManager* Store() {
    return QirStoreManager::Get();
}

// Null while there is no profile, so callers test the result before asking about an unlock.
UnlockManager* Unlocks() {
    return Profile() ? Profile()->GetUnlockManager() : nullptr;
}

NuvUINode* CurrentRoot() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
    return window ? window->GetRootNode() : nullptr;
}

NuvUINode* Tagged(NuvUINode* root, const char* tag) {
    return root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

void SetVisible(NuvUINode* node, bool visible) {
    if (node) node->SetVisible(visible);
}

void SetImage(NuvUINode* node, const NuvString& textureName) {
    // A node that is not an image fails the cast and is left as it is.
    if (NuvUIImageInterface* image = NuvCast<NuvUIImageInterface>(node))
        image->SetTextureResourceByName(textureName);
}

NuvString Translate(const char* id) {
    return TranslatedText(id);
}

NuvString TextKey(const NuvString& id) {
    return NuvTranslationManager::MakeKey(id);
}

NuvString FormatInt(const char* id, int value) {
    return FormatTranslatedText(Translate(id), {value});
}

NuvString FormatText(const char* id, const NuvString& value) {
    return FormatTranslatedText(Translate(id), {value});
}

NuvString IntText(int value) {
    NuvString text;
    NuvString::Format(text, "%d", value);
    return text;
}

void PlaySound(const char* path) {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(path);
}

void PlaySoundId(int id) {
    PlaySound(QirAudio::GetSoundEventPath(id).c_str());
}

void RefreshPopulated(NuvUINode* node) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirUIPopulatorManager* populators = windows ? windows->GetPopulatorManager() : nullptr;
    // A null node or a missing populator manager makes the refresh a no-op.
    if (node && populators) populators->PopulateNode(node, 0);
}

}  // namespace screens
