#pragma once
// The flow node of the store screens. It shows the store's menu window,
// builds a small preview world (the player's unicorn and trail in front of an
// animated background) and drives the customisation screen: part
// categories, the part list with its buy and equip states, trying parts on
// the preview unicorn, buying parts for coins, equipping them and downloading
// missing part assets (one download at a time).
//
//     flowControl->AddNode(new StoreFlowNode("StoreFlowNode"));
//     StoreFlowNode::SetPreview(&unicornPreview);   // the game world's builders
//
// The preview's unicorn, trail, background and cameras come from the game
// world through IStorePreview (GameStorePreview, installed by
// StoreGameLinks); without one the screens run with an empty preview world.
// Main thread only.

#include <functional>

#include "NuvFlowNode.h"
#include "NuvString.h"

class CustomisationManager;
class GameProfile;
class NuvUINode;
class QirGameObject;
class QirGameWorld;
class QirStoreManager;
class QirStoreProduct;
struct CustomisationPart;

// What the store's preview needs of the game world (unicorn models, trails,
// the background, camera files and the effect table).
class IStorePreview {
public:
    virtual ~IStorePreview() = default;
    // The "tron_background" model with its "anim" clip, drawn with the UI camera.
    virtual QirGameObject* CreateBackground(QirGameWorld* world) = 0;
    // The unicorn of the five chosen parts (and the ribbon flag) at
    // (0.2, -0.5, 0), playing "unfolded_wings" on layer 3.
    virtual QirGameObject* CreateUnicorn(QirGameWorld* world, const CustomisationManager& parts) = 0;
    // A trail model ("<trail>_customisation") beside the unicorn.
    virtual QirGameObject* CreateTrail(QirGameWorld* world, const NuvString& modelName) = 0;
    virtual void DestroyObject(QirGameWorld* world, QirGameObject* object) = 0;
    // Clears the unicorn's animation controllers, puts the part's model (its
    // asset path) on the slot (a trail part, slot 2, has none on the unicorn:
    // it shows as the trail model beside it), rebuilds the animation for the
    // parts and plays "unfolded_wings" again.
    virtual void ShowPart(QirGameObject* unicorn, int slot, const NuvString& assetPath) = 0;
    virtual void SetRenderableVisible(QirGameObject* object, bool visible) = 0;
    // "ui/cameras/customisation_camera.bin" and "ui/cameras/ui_camera.bin".
    virtual void LoadCameras(QirGameWorld* world, const char* worldCamera, const char* uiCamera) = 0;
    // An effect of the effect table in the preview world; null when the
    // effect is unknown or disabled.
    virtual QirGameObject* SpawnEffect(QirGameWorld* world, int effectId, const float position[3],
                                       QirGameObject* followTarget, float followArgument) = 0;
};

class StoreFlowNode : public NuvFlowNode {
    NUV_RUNTIME_TYPE(StoreFlowNode, NuvFlowNode)
public:
    static constexpr float kScrollEasing = 0.2f;

    // Seams to the game's script API; an empty hook does nothing.
    struct Hooks {
        std::function<void()> raiseNotEnoughCurrency;
    };

    explicit StoreFlowNode(const char* name);
    ~StoreFlowNode() override;

    // The game world's builders (borrowed, may be null).
    static void SetPreview(IStorePreview* preview);
    static IStorePreview* GetPreview();
    // The 21 store script functions.
    static void RegisterStoreScriptFunctions();

    void OnEnter() override;
    void OnExit() override;
    int Update(const NuvTimeStep& step) override;
    void Render() override;

    void SetWindowName(const NuvString& name) { m_windowName = name; }
    const NuvString& GetWindowName() const { return m_windowName; }
    Hooks& GetHooks() { return m_hooks; }
    // The record and store (null: the application's).
    void SetGameProfile(GameProfile* profile) { m_profile = profile; }
    void SetStoreManager(QirStoreManager* store) { m_store = store; }

    void BuySelectedPart();
    void ConfirmBuy(NuvUINode* node);
    void EquipSelectedPart();
    void CancelDownload();
    // A payload this node asked for was installed: close the download popup
    // and show the part it brought.
    void OnPayloadInstalled();
    void OnClickCategoryButton(NuvUINode* button);
    void SelectCategory(NuvUINode* button, const NuvString& category);
    void OnClickCustomisationButton(NuvUINode* node);
    void ShowPart(const NuvString& productId);
    void UpdateCustomisationItem(NuvUINode* item);
    // The part's unlock state, named as its badge in the item template:
    // "Locked" (its rank not reached), "Equipped", "Purchased", "New",
    // "Affordable", or "" (none of these). The part list's rows carry it as
    // their "unlockable_state" (set by the menu script's unlock handler).
    NuvString GetCustomisationItemState(const NuvString& productId) const;
    NuvString UpdateCustomisationItems();
    void UpdateCategoryBadges();
    void RefreshScreen();
    void UpdatePreviewBanner(const NuvString& productId, bool afterEquip);
    void SetUnicornEnabled(bool on);
    void ClearSelectedItem() { m_selectedItem = nullptr; }
    QirGameObject* SpawnEffect(int effectId, const float position[3], float followArgument);
    void DismissPopupOf(NuvUINode* node);

    QirGameWorld* GetPreviewWorld() const { return m_previewWorld; }
    QirGameObject* GetPreviewUnicorn() const { return m_previewUnicorn; }
    QirGameObject* GetPreviewTrail() const { return m_previewTrail; }
    QirGameObject* GetBackgroundObject() const { return m_backgroundObject; }
    NuvUINode* GetSelectedItem() const { return m_selectedItem; }
    NuvUINode* GetSelectedCategoryButton() const { return m_selectedCategoryButton; }
    const CustomisationPart* GetSelectedPart() const { return m_selectedPart; }
    QirStoreProduct* GetPendingDownload() const { return m_pendingDownload; }
    // Downloads the part's payload behind the downloading popup (one at a
    // time); its end, whatever it is, closes the popup and frees the next.
    void DownloadPartPayload(const NuvString& productId);
    // A payload download ended without installing (failed or cancelled): the
    // part waiting for it (or, for null, any) waits no more.
    void OnPayloadEnded(QirStoreProduct* product);
    bool IsListScrolling() const { return m_listScrolling; }
    float GetScrollRemaining() const { return m_scrollRemaining; }

    // "Body" 0, "Horn" 1, "Trail" 2, "Mane" 3, "Wings" 4, "Music" 5; -1 otherwise.
    static int GetCustomisationSlotIndex(const NuvString& name);

private:
    GameProfile* Profile() const;
    QirStoreManager* Store() const;
    CustomisationManager* Parts() const;
    // A node of the store window found by name.
    NuvUINode* FindWindowNode(const char* name) const;
    void ClearState();
    void CreatePreviewTrail(const NuvString& trailResource);
    void RestoreChosenParts();
    bool IsPartResourceLoaded(const CustomisationPart* part) const;
    bool CategoryHasNewPart(int slot) const;
    void AnimateItemExpansion(NuvUINode* previous, NuvUINode* item);
    // Grants and charges the selected part, then equips it; false when the
    // coins do not cover it.
    bool ChargeAndEquipSelectedPart();

    NuvString m_windowName;
    QirGameWorld* m_previewWorld = nullptr;
    QirGameObject* m_previewUnicorn = nullptr;
    QirGameObject* m_previewTrail = nullptr;
    bool m_listScrolling = false;
    float m_scrollRemaining = 0.0f;
    NuvUINode* m_scrolledList = nullptr;
    NuvUINode* m_selectedItem = nullptr;
    NuvUINode* m_selectedCategoryButton = nullptr;
    QirStoreProduct* m_pendingDownload = nullptr;
    QirGameObject* m_backgroundObject = nullptr;
    const CustomisationPart* m_selectedPart = nullptr;
    bool m_entered = false;
    Hooks m_hooks;
    GameProfile* m_profile = nullptr;
    QirStoreManager* m_store = nullptr;
};

// The active flow node when it is the store's, else null.
StoreFlowNode* GetActiveStoreFlowNode();
