#pragma once
// Fills a page control ("populated_by" "page_dots_populator") with one dot
// per child of its source and lights the dot of the source's selected child.
// The control's first child is the dot: it is cloned until there is a dot
// per child, the dots are centred in a row across the control, spare ones
// hidden; the selected child's dot is opaque, the others faint.
//
//     <QirUIPageControl><source_node>WorldSelect/worlds</source_node>
//       <properties>... populated_by = page_dots_populator ...</properties>
//       <children><NuvUIImage><name>dot</name> ... </NuvUIImage></children>

#include "NuvUIPopulator.h"

class PageDotsPopulator : public NuvUIPopulator {
public:
    static constexpr const char* kName = "page_dots_populator";
    static constexpr float kSpacing = 26.0f;  // pixels between dot centres
    static constexpr float kFaintAlpha = 0.35f;

    void Populate(NuvUINode* node, uint32_t userValue) override;
    void FillNode(NuvUINode* node, uint32_t userValue) override;
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    bool IsAttached(NuvUINode*) override { return false; }
};
