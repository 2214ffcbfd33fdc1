#pragma once
// Shared pieces of the store's list populators: rows cloned from a UI
// template and named "<name><n>", and small setters over the tagged nodes of
// a row.
//
//     CloneTemplateRows(list, "music_album_template", 3, [&](NuvUINode* row, int i) {
//         row->SetProperty("product_id", NuvAny(ids[i]));
//         list->AddChild(row);
//     });

#include <functional>

#include "NuvString.h"
#include "QirLocaliseCurrency.h"

class NuvUINode;
class NuvUIPopulator;
class QirStoreProduct;

// The price a list shows for a product: its App Store price when it is sold
// there ("[ID_STORE_BUTTON_BUY]" until the price has arrived), else its coin
// cost; "[ID_STORE_BUTTON_BUY]" for a product that costs nothing.
NuvString ProductPriceText(const QirStoreProduct& product);

// Clones count rows of the global template resource named templateName (an
// object resource holding a UI node tree, or a memory-stream resource of UI
// object XML) with the application's type registry; each row is renamed "%s%d" (its name, 0..count-1) and
// handed to onCreated, which attaches it. False (logged) without the template or the registry.
bool CloneTemplateRows(const NuvString& templateName, int count,
                       const std::function<void(NuvUINode* row, int index)>& onCreated);

// The node's text property, empty when absent or not a text.
NuvString GetTextProperty(const NuvUINode* node, const char* name);
// Sets the text of node when it is a text node.
void SetNodeText(NuvUINode* node, const NuvString& text);
// Every descendant of root with the tag.
void SetTaggedText(NuvUINode* root, const char* tag, const NuvString& text);
void SetTaggedVisible(NuvUINode* root, const char* tag, bool visible);
// Hides every direct child of node.
void HideChildren(NuvUINode* node);
// Plays a menu animation of the window system's libraries on the node (nothing
// without a node or an animation manager); stops every animation on it.
void RunMenuAnimation(NuvUINode* node, const char* name, bool forwards);
void StopMenuAnimations(NuvUINode* node);
// A row's opening (forwards) or closing: turns its animation still playing
// round, else plays it, so that quick taps keep one animation on the row.
void TurnMenuAnimation(NuvUINode* node, const char* name, bool forwards);

// The populator registered under the name with the window system's populator
// manager (which owns it), or null when there is no window system or no such
// populator.
NuvUIPopulator* FindRegisteredPopulator(const char* name);
