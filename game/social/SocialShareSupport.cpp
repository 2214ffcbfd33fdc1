/*
 * Looks up translated share texts and switches share buttons by walking from a window's root to a
 * tagged holder and on to the button's path.
 */
#include "SocialShareSupport.h"

#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "QirWindow.h"

NuvString TranslateShareText(const NuvString& id) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, id.c_str());
    return text;
}

void SetShareButtonsEnabled(QirWindow* window, const char* rootName,
                            std::initializer_list<ShareButtonPath> buttons, bool on) {
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    // The name check keeps a different window's buttons untouched when the expected one is not
    // showing.
    if (!root || root->GetNodeName() != rootName) return;
    for (const ShareButtonPath& b : buttons) {
        NuvUINode* holder = root->GetFirstChildWithTag(NuvString(b.tag));
        if (NuvUINode* button = holder ? holder->GetChildByContext(NuvString(b.path)) : nullptr)
            button->SetEnabled(on);
    }
}
