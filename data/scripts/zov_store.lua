-- The store's customisation screen (ui/store_main.xml and its part template
-- ui/store_customisation_item.xml): categories, parts, buying and equipping
-- and the way back to the main menu.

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
    GASetFlowNode("MainLoadingFlowNode")
end
