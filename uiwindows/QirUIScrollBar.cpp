/*
 * Update binds to the list through GetSource, times how long its offset has rested, and turns that
 * into a fade. The bar's size and place come separately, through the list's OnSlidingOffsetChanged
 * callback. Both paths reach the list through the handle and its table. SetSourceNode clears
 * these, so the next GetSource looks the path up again.
 */
#include "QirUIScrollBar.h"

#include <algorithm>

#include "NuvLuaTypeDatabase.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIListBox.h"
#include "QirUILuaLibrary.h"

QirUIScrollBar::~QirUIScrollBar() {
    // Unbinding takes the callback off the list, which could otherwise call a destroyed scroll
    // bar.
    if (m_sourceTable) SetSourceNode(NuvString());
}

void QirUIScrollBar::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using B = QirUIScrollBar;
    NuvLuaClassBinder::Begin<B>(registry, "NuvUINode")
        .AddMethodReference("source_node", &B::GetSourceNode, &B::SetSourceNode, NUV_TYPEID_STRING, "string");
}

NuvUIListBox* QirUIScrollBar::ResolveSource() const {
    return m_sourceTable ? static_cast<NuvUIListBox*>(m_sourceTable->Resolve(m_source)) : nullptr;
}

void QirUIScrollBar::SetSourceNode(const NuvString& path) {
    // Has to come before the handle is cleared, since the old list is found through it.
    if (NuvUIListBox* source = ResolveSource())
        source->OnSlidingOffsetChanged.RemoveMethod(this, &QirUIScrollBar::OnSourceScrolled);
    m_source = NuvHandle();
    m_sourceTable = nullptr;
    m_sourcePath = path;
}

NuvUIListBox* QirUIScrollBar::GetSource() {
    // Tests the table, not the resolved list: a list deleted after binding gives null, with no new
    // lookup until SetSourceNode.
    if (!m_sourceTable) {
        auto* list = NuvCast<NuvUIListBox>(FindMenuNode(m_sourcePath.c_str()));
        if (list && list->GetHandleManager()) {
            m_source = list->GetHandle();
            m_sourceTable = list->GetHandleManager();
            list->OnSlidingOffsetChanged.AddMethod(this, &QirUIScrollBar::OnSourceScrolled);
            // Places the bar at once; a list without scroll range counts as fraction 0.
            const float maximum = list->GetSlidingWindowMaxOffset();
            OnSourceScrolled(maximum != 0.0f ? list->GetSlidingOffset() / maximum : 0.0f);
        }
    }
    return ResolveSource();
}

void QirUIScrollBar::OnSourceScrolled(float fraction) {
    NuvUINode* bar = GetChildByContext(NuvString("bar"));
    NuvUIListBox* source = ResolveSource();
    if (!bar || !source) return;
    // The list shows one list length out of n + 1.
    const float n = source->GetSlidingWindowMaxOffset();
    // With n = 3 and fraction 0.5 the window is 1.5 to 2.5 of 4, so visible is 0.25 and the anchor
    // 0.375. Past the end, at 1.1, it is cut to 3.3 to 4: the bar shrinks to 0.175 and stays at
    // the end.
    const float top = std::min(n * fraction, n + 1.0f);
    const float bottom = std::min(n * fraction + 1.0f, n + 1.0f);
    const float visible = (std::max(0.0f, bottom) - std::max(0.0f, top)) / (n + 1.0f);
    const NuvVector3 amount = bar->GetDimensionsInheritanceAmount();
    bar->SetDimensionsInheritanceAmount({amount.x, visible, amount.z});
    const NuvVector3 anchor = bar->GetAnchor();
    bar->SetAnchor(
        {anchor.x, std::max(0.0f, std::min((1.0f - visible) * fraction, 1.0f - visible)), anchor.z});
}

void QirUIScrollBar::Update(const NuvTimeStep& step) {
    NuvUINode::Update(step);
    const float seconds = step.delta.ToSeconds();
    if (NuvUIListBox* source = GetSource()) {
        if (source->GetSlidingOffset() == m_lastOffset && !source->IsDragging()) {
            m_idleTime += seconds;
            if (m_idleTime >= kIdleSeconds) m_fadingOut = true;
        } else {
            m_idleTime = 0.0f;
            m_lastOffset = source->GetSlidingOffset();
            m_fadingOut = false;
        }
    }
    // A full fade takes 0.2 seconds.
    const float alpha = GetAlpha() + seconds * kFadeRate * (m_fadingOut ? -1.0f : 1.0f);
    SetAlpha(std::clamp(alpha, 0.0f, 1.0f));
}

void QirUIScrollBar::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    if (const auto* bar = NuvCast<QirUIScrollBar>(&other)) SetSourceNode(bar->m_sourcePath);
}
