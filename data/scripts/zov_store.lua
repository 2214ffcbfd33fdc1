-- The store's customisation screen (ui/store_main.xml and its part template
-- ui/store_customisation_item.xml): categories, parts, buying and equipping,
-- the way back to the main menu, and the not-enough-coins window.

function ZovStoreEnter(node, values)
    STOnWindowEnter()
    GAUpdateStatusBar()
end

function ZovStoreCategory(node, values)
    STClickCategoryButton(node)
end

function ZovStoreItemClick(node, values)
    OnClickCustomisationButton(node)
end

function ZovStoreBuy(node, values)
    BuyButtonOnClick()
end

function ZovStoreEquip(node, values)
    EquipButtonOnClick()
end

function ZovStoreBack(node, values)
    GALeaveStore()
end

function ZovPopupClose(node, values)
    UIClearNotificationWindow()
end
