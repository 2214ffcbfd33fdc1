#pragma once
// Reports the cloud store's external-change notification to a remote storage:
// fires the storage's OnExternalChange with the notification's name and sets
// its changed-externally flag. One per process, made by the first remote
// storage built with the cloud available and never released; a storage going
// away cuts the link, and the next storage built with the cloud available
// takes the free link over.

#include "NuvString.h"

class QirLinuxCloudKeyValueStore;
class QirLinuxRemoteNamedValueStorage;

class QirLinuxCloudNotificationDelegate {
public:
    // The process's delegate, or null before the first remote storage with
    // the cloud available.
    static QirLinuxCloudNotificationDelegate* Get();
    // Makes the delegate when there is none; links it to storage (observing
    // the storage's cloud store) when its link is free. Returns the delegate.
    static QirLinuxCloudNotificationDelegate* Attach(QirLinuxRemoteNamedValueStorage* storage);
    // Cuts the link when it leads to storage.
    static void Detach(QirLinuxRemoteNamedValueStorage* storage);

    void KeyValueExternallyChanged(const NuvString& name);

    QirLinuxRemoteNamedValueStorage* storage = nullptr;

private:
    QirLinuxCloudNotificationDelegate() = default;
    QirLinuxCloudKeyValueStore* m_observed = nullptr;
};
