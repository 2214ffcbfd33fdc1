-- The store's windows: the customisation screen (ui/store_main.xml and its
-- part template ui/store_customisation_item.xml) with categories, parts,
-- buying and equipping; the product lists sold for real money
-- (ui/store_products.xml, ui/store_currency.xml), the consumables
-- (ui/store_consumables.xml) and the music store (ui/store_music.xml); the
-- ways between them and back to the main menu, and the not-enough-coins
-- window.

-- ZovStoreOpenMusic: the store was opened for its music store (the music
-- store's announcement, scripts/zov_menu.lua); its back button then leaves
-- the store.
function ZovStoreEnter(node, values)
    STOnWindowEnter()
    STSetUnicornEnabled(true)
    GAUpdateStatusBar()
    ZovStoreTabMarks(node)
    if ZovStoreOpenMusic then
        ZovStoreOpenMusic = false
        ZovMusicStoreLeavesStore = true
        GAGoToMusicStore()
    end
end

function ZovStoreCategory(node, values)
    STClickCategoryButton(node)
end

function ZovStoreItemClick(node, values)
    OnClickCustomisationButton(node)
end

-- The unlock states of the part and product lists' rows: a part's is the
-- name of its badge ("Locked", "Equipped", "Purchased", "New", "Affordable"
-- or none), a product's "loading" (its store art not in yet), "owned" or
-- "for_sale". The lists ask for them whenever what unlocks might have changed.
function ZovStorePartUnlockUpdate(node, values)
    node:GetParent():SetMemberUnlockState(node, STGetPartUnlockState(node))
end

function ZovStoreProductUnlockUpdate(node, values)
    node:GetParent():SetMemberUnlockState(node, STGetProductUnlockState(node))
end

-- A locked part or a product still loading is passed over by the list's
-- selection (keys and pads); a click on a locked part still shows what
-- unlocks it.
function ZovStoreUnlockChanged(node, values)
    local state = values.new_unlockable_state
    local closed = state == "Locked" or state == "loading"
    node:GetParent():SetMemberUnlockAvailability(node, closed and "unselectable" or "selectable")
end

function ZovStoreBuy(node, values)
    BuyButtonOnClick()
end

function ZovStoreEquip(node, values)
    EquipButtonOnClick()
end

-- A rewarded video pays coins (up to the day's limit); once the day's
-- videos are used up, a note over the button says how many a day there are.
function ZovStoreVideo(node, values)
    if STIsApplifierAvailable() then
        STShowApplifierImpact()
    elseif STIsVideoReady() then
        local window = UIGetCurrentWindow()
        local note = window and window:GetFirstChildWithTag("VideoNote")
        local text = note and note:GetChildByContext("text")
        if text then
            text.text_string = GAGetVideoText()
            note.visible = true
            UIAutosizeTextNodeRecursive(note)
        end
    end
end

-- The music tracks' unlocks (data/progression/unlockables.xml): a track a
-- world or a purchase brought is new until the music store has shown it.
local kMusicUnlocks = {
    "music_sky_01", "music_sky_02", "music_sky_03", "music_sky_04",
    "music_ice_01", "music_ice_02", "music_ice_03",
    "music_lava_01", "music_lava_02", "music_lava_03",
}

-- fn(store, category) for each product category the node lists (its
-- "category_list", comma-separated) until one answers true; true then.
local function ZovEachCategory(node, fn)
    local store = QirApplication.StoreManager
    local list = store and node and UINodeGetProperty(node, "category_list") or ""
    for category in string.gmatch(list, "[^,]+") do
        if fn(store, category) then return true end
    end
    return false
end

-- A product first seen in the store's product list is new until a window
-- that lists its category has been opened.
local function ZovHasNewProduct(node)
    return ZovEachCategory(node, function(store, category) return store:CategoryContainsNewProduct(category) end)
end

local function ZovViewedProducts(list)
    ZovEachCategory(list, function(store, category) store:ViewedCategoryProducts(category) end)
end

-- The NEW of the bottom buttons (ui/store_main.xml): while one of the
-- categories of the button's window holds a new product, and on the music
-- button also while a track waits that the music store has not shown.
function ZovStoreTabMarks(node)
    for _, name in ipairs({"btn_specials", "btn_currency", "btn_consumables", "btn_music"}) do
        local button = node:GetChildByContext(name)
        local mark = button and button:GetChildByContext("new")
        if mark then
            local any = ZovHasNewProduct(button)
            if name == "btn_music" then
                for _, id in ipairs(kMusicUnlocks) do
                    any = any or GAIsUnlockableNewlyUnlocked(id)
                end
            end
            mark.visible = any
            if any then UIAutosizeTextNodeRecursive(mark) end
        end
    end
end

-- A product list that arrives while the customisation screen is up (a
-- first start) marks its new products at once.
function ZovStoreMainEvent(node, values)
    if values.system_event == "store_updated" then ZovStoreTabMarks(node) end
    return false
end

local function ZovMusicSeen()
    for _, id in ipairs(kMusicUnlocks) do
        if GAIsUnlockableNewlyUnlocked(id) then GAClearUnlockableNewlyUnlocked(id) end
    end
end

-- Leaving the store: the player has seen what it offers, so the new marks
-- of the parts go (the main menu's store button no longer calls).
local function ZovStoreLeave()
    GAClearNewCustomisations()
    GASetFlowNode("MainLoadingFlowNode")
end

function ZovStoreBack(node, values)
    ZovStoreLeave()
end

-- The ways from the customisation screen to the other windows and back.
function ZovStoreToProducts(node, values)
    UISetCurrentWindow("StoreProducts")
end

function ZovStoreToCurrency(node, values)
    UISetCurrentWindow("StoreCurrency")
end

function ZovStoreToConsumables(node, values)
    UISetCurrentWindow("StoreConsumables")
end

function ZovStoreToMusic(node, values)
    ZovMusicStoreLeavesStore = false
    GAGoToMusicStore()
end

-- The music store's back button: the preview ends and the menu music
-- plays again, back to the customisation screen or, when the store was
-- opened for its music, to the main menu.
function ZovStoreToCustomisation(node, values)
    -- Tracks bought or shown in the music store are seen.
    if ZovInMusicStore then
        ZovInMusicStore = false
        ZovMusicSeen()
    end
    if ZovMusicStoreLeavesStore then
        ZovMusicStoreLeavesStore = false
        GAExitMusicStore()
        ZovStoreLeave()
        return
    end
    STEndPreviewMusic()
    UISetCurrentWindow("StoreMain")
end

-- Product lists: filled on entering; the buy buttons carry their product.
function ZovStoreListEnter(node, values)
    STSetUnicornEnabled(false)
    ZovViewedProducts(UIGetNode("ProductList"))
    UIRefreshPopulatedNode(UIGetNode("ProductList"))
    UIAutosizeTextNodeRecursive(UIGetNode("ProductList"))
    GAUpdateStatusBar()
end

function ZovStoreConsumablesEnter(node, values)
    STSetUnicornEnabled(false)
    ZovViewedProducts(UIGetNode("ConsumablesList"))
    UIRefreshPopulatedNode(UIGetNode("ConsumablesList"))
    GAUpdateStatusBar()
end

-- A boost bought for coins is equipped at once: its row says so.
function ZovStoreBuyIAP(node, values)
    GABuyCoinIAP(node)
    local list = UIGetNode("ConsumablesList")
    if list then
        UIRefreshPopulatedNode(list)
    end
end

function ZovStoreRestore(node, values)
    STRestorePurchases()
end

-- The download wait's Cancel and Escape: the download stops, the wait closes.
function ZovDownloadCancel(node, values)
    GAPopupCloseSound()
    CancelDownload()
end

-- The music store: a click on a track selects it (and previews it), and the
-- selected track's buttons buy, download or equip it.
function ZovMusicStoreEnter(node, values)
    ZovInMusicStore = true
    ZovMusicSeen()
    ZovViewedProducts(UIGetNode("MusicList"))
    STSetUnicornEnabled(false)
    UIRefreshPopulatedNode(UIGetNode("MusicList"))
    GAUpdateStatusBar()
    -- A first visit not announced from the menu explains the music store
    -- (the popup without its music button: the player is there).
    GAQueueMusicStorePopup(false)
    UIShowForegroundWindowQueueWindow()
end

function ZovMusicItemClick(node, values)
    STClickMusicItemButton(node)
end

function ZovMusicBuy(node, values)
    STBuyMusicButton()
end

function ZovMusicDownload(node, values)
    STDownloadMusicButton()
end

function ZovMusicEquip(node, values)
    STEquipMusicButton()
end

-- The store reports "store_updated" when products change (a purchase, a
-- restore, a download installed): the lists show it at once.
local function ZovRefreshOnStoreUpdate(values, list)
    if values.system_event == "store_updated" then
        UIRefreshPopulatedNode(UIGetNode(list))
        GAUpdateStatusBar()
    end
    return false
end

function ZovStoreListEvent(node, values)
    return ZovRefreshOnStoreUpdate(values, "ProductList")
end

function ZovStoreConsumablesEvent(node, values)
    return ZovRefreshOnStoreUpdate(values, "ConsumablesList")
end

function ZovMusicStoreEvent(node, values)
    return ZovRefreshOnStoreUpdate(values, "MusicList")
end
