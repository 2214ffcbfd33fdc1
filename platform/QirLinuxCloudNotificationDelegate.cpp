/*
 * Passes an outside change raised by a cloud store on to the one remote storage linked at the
 * time. Attach subscribes the handler and remembers which store it subscribed to; Detach
 * unsubscribes from that same store, so it has to run while the store still exists. While the link
 * is taken, Attach for another storage returns the delegate without linking it.
 */
#include "QirLinuxCloudNotificationDelegate.h"

#include "QirLinuxCloudKeyValueStore.h"
#include "QirLinuxRemoteNamedValueStorage.h"

namespace {
// Made once and kept until the process ends.
QirLinuxCloudNotificationDelegate* g_delegate = nullptr;
}  // namespace

QirLinuxCloudNotificationDelegate* QirLinuxCloudNotificationDelegate::Get() {
    return g_delegate;
}

QirLinuxCloudNotificationDelegate* QirLinuxCloudNotificationDelegate::Attach(
    QirLinuxRemoteNamedValueStorage* storage) {
    if (!g_delegate) g_delegate = new QirLinuxCloudNotificationDelegate();
    if (!g_delegate->storage && storage && storage->GetCloudStore()) {
        g_delegate->storage = storage;
        g_delegate->m_observed = storage->GetCloudStore();
        g_delegate->m_observed->DidChangeExternally.AddMethod(
            g_delegate, &QirLinuxCloudNotificationDelegate::KeyValueExternallyChanged);
    }
    return g_delegate;
}

void QirLinuxCloudNotificationDelegate::Detach(QirLinuxRemoteNamedValueStorage* storage) {
    // A storage that does not hold the link changes nothing here, so its end cannot cut another's.
    if (!g_delegate || !storage || g_delegate->storage != storage) return;
    if (g_delegate->m_observed)
        g_delegate->m_observed->DidChangeExternally.RemoveMethod(
            g_delegate, &QirLinuxCloudNotificationDelegate::KeyValueExternallyChanged);
    g_delegate->m_observed = nullptr;
    g_delegate->storage = nullptr;
}

void QirLinuxCloudNotificationDelegate::KeyValueExternallyChanged(const NuvString& name) {
    // The changed keys are not looked at: the whole profile is read again.
    if (!storage) return;
    storage->OnExternalChange.Fire(name);
    storage->SetChangedExternally(true);
}
