/*
 * Puts a blocker on its layer's list and takes it off, with m_onView pairing each Attach with one
 * Detach.
 */
#include "NuvTextEntryBlocker.h"

#include "NuvTextEntryLayer.h"

NuvTextEntryBlocker::~NuvTextEntryBlocker() {
    RemoveFromView();
}

void NuvTextEntryBlocker::AddToView() {
    if (m_onView || !m_layer) return;
    m_onView = true;
    m_layer->Attach(this);
}

void NuvTextEntryBlocker::RemoveFromView() {
    if (!m_onView) return;
    m_onView = false;
    m_layer->Detach(this);
}
