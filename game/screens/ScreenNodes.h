#pragma once
// Small helpers of the menu screens' populators and script functions: the
// player's record and the store, the current menu window's root, tagged
// nodes, translated texts and formats.

#include "NuvString.h"

class GameProfile;
class NuvUINode;
class QirStoreManager;
class UnlockManager;

namespace screens {

GameProfile* Profile();
QirStoreManager* Store();
UnlockManager* Unlocks();
// The current menu window's root node, or null.
NuvUINode* CurrentRoot();
// The first descendant of root with the tag, or null (root may be null).
NuvUINode* Tagged(NuvUINode* root, const char* tag);
void SetVisible(NuvUINode* node, bool visible);
void SetImage(NuvUINode* node, const NuvString& textureName);
NuvString Translate(const char* id);
// The text id as a key: "X" becomes "[ID_X]"; "[ID_X]" stays as it is.
NuvString TextKey(const NuvString& id);
// The translation of id used as a printf format with one int or one text.
NuvString FormatInt(const char* id, int value);
NuvString FormatText(const char* id, const NuvString& value);
// "%d" of value.
NuvString IntText(int value);
// Plays a sound event through the application's audio layer (nothing when
// there is none), by its path or by its number in the game's sound table.
void PlaySound(const char* path);
void PlaySoundId(int id);
// Repopulates the node through the window system's populator manager.
void RefreshPopulated(NuvUINode* node);

}  // namespace screens
