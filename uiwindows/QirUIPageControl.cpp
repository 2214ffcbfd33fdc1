/*
 * Mirrors another node's paging by re-populating itself when that source node changes.
 * SetSourceNode only records a path, the next Update looks it up through Bind, and Bind subscribes
 * to the source's child and selection events. Those events lead to Refresh, which hands the
 * control to the populator named in its properties. The handle and its table are set and cleared
 * together, so a null table means unbound.
 */
#include "QirUIPageControl.h"

#include "NuvAny.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTypeRegistry.h"
#include "QirUILuaLibrary.h"
#include "QirUIPopulatorManager.h"
#include "QirWindowSystem.h"

QirUIPageControl::~QirUIPageControl() {
    // Drops the subscriptions, which would otherwise point at a destroyed control.
    if (m_sourceTable) SetSourceNode(NuvString());
}

void QirUIPageControl::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using P = QirUIPageControl;
    NuvLuaClassBinder::Begin<P>(registry, "NuvUINode")
        .AddMethodReference("source_node", &P::GetSourceNode, &P::SetSourceNode, NUV_TYPEID_STRING, "string");
}

NuvUINode* QirUIPageControl::ResolveSource() const {
    // The static cast holds because Bind takes the handle from a NuvUINode.
    return m_sourceTable ? static_cast<NuvUINode*>(m_sourceTable->Resolve(m_source)) : nullptr;
}

void QirUIPageControl::SetSourceNode(const NuvString& path) {
    // Unsubscribing needs the old handle, so it comes before the handle is cleared.
    if (NuvUINode* source = ResolveSource()) {
        source->OnChildAdded.RemoveMethod(this, &QirUIPageControl::OnSourceChildAdded);
        source->OnSelectionChanged.RemoveMethod(this, &QirUIPageControl::OnSourceSelectionChanged);
    }
    m_source = NuvHandle();
    m_sourceTable = nullptr;
    m_sourcePath = path;
    m_bindPending = true;
}

void QirUIPageControl::Update(const NuvTimeStep& step) {
    NuvUINode::Update(step);
    if (!m_bindPending) return;
    Bind();
    // Cleared even when Bind found nothing, so a missing source is not searched for every frame.
    m_bindPending = false;
}

NuvUINode* QirUIPageControl::Bind() {
    if (!m_sourceTable) {
        NuvUINode* source = FindMenuNode(m_sourcePath.c_str());
        if (source && source->GetHandleManager()) {
            m_source = source->GetHandle();
            m_sourceTable = source->GetHandleManager();
            source->OnChildAdded.AddMethod(this, &QirUIPageControl::OnSourceChildAdded);
            source->OnSelectionChanged.AddMethod(this, &QirUIPageControl::OnSourceSelectionChanged);
            // Refresh finds the populator through this property, so the default must be in place
            // first.
            if (!GetProperty("populated_by"))
                SetProperty("populated_by", NuvAny(NuvString("page_control_populator")));
            Refresh();
        }
    }
    return ResolveSource();
}

void QirUIPageControl::Refresh() {
    QirWindowSystem* ui = QirWindowSystem::Get();
    if (ui && ui->GetPopulatorManager()) ui->GetPopulatorManager()->PopulateNode(this, 0);
}

void QirUIPageControl::OnSourceChildAdded(NuvUINode*) {
    Refresh();
}

void QirUIPageControl::OnSourceSelectionChanged(NuvUINode* selected) {
    if (selected) Refresh();
}

void QirUIPageControl::CopyFrom(const NuvUINode& other) {
    NuvUINode::CopyFrom(other);
    // Copies only the path; the copy subscribes for itself at its own next Update.
    if (const auto* control = NuvCast<QirUIPageControl>(&other)) SetSourceNode(control->m_sourcePath);
}
