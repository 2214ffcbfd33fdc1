/*
 * Fills a message from one element of a server answer and keeps its read flag in step with the
 * messaging service. Parse checks the required members, settles the flag with the service, copies
 * the optional data and hands an embedded payload to the payload service. IsReady afterwards
 * depends on that payload alone.
 */
#include "VantryMessage.h"

#include "NuvLog.h"
#include "VantryMessagingService.h"
#include "VantryPayload.h"
#include "VantryPayloadService.h"

bool VantryMessage::Parse(const std::weak_ptr<VantryMessagingService>& owner, const NuvDataTree& element,
                          const std::shared_ptr<VantryPayloadService>& payloads,
                          const std::shared_ptr<NuvClosureBase>& ready) {
    if (!element.IsValid()) return false;
    NuvString guid;
    int type = -1;
    bool read = false;
    // Read into locals first, so a refused element leaves the message unchanged.
    if (!element.FindChild("guid").GetString(guid) || !element.FindChild("type").GetInt(type) ||
        !element.FindChild("read").GetBool(read)) {
        return false;
    }
    m_owner = owner;
    m_guid = guid;
    element.FindChild("expires").GetInt64(m_expires);
    m_type = type;
    m_read = read;

    // The server may not know yet what was read here; the read set follows the flag.
    std::shared_ptr<VantryMessagingService> service = owner.lock();
    if (service) {
        // The stored state can only turn the flag on: unread from the server but stored as read
        // gives read.
        if (!m_read) m_read = service->IsStoredRead(*this);
        service->StoreReadFlag(*this, m_read);
    }

    const NuvDataTree& data = element.FindChild("data");
    if (data.IsValid()) {
        m_data = std::make_shared<NuvDataTree>();
        m_data->Assign(data);
    }

    const NuvDataTree& payloadNode = element.FindChild("payload");
    if (payloadNode.IsValid()) {
        std::shared_ptr<VantryPayload> payload = VantryPayload::FromJson(payloadNode);
        if (payload && payloads) {
            // The flags are added before the payload is handed over, so the service receives it
            // with them set.
            payload->AddFlags(VantryPayload::FETCH | VantryPayload::MESSAGE);
            payloads->AddPayload(payload, nullptr, ready);
            m_payload = payload;
        } else if (payload) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "VantryMessage::Parse() %s: no payload service, the payload is ignored", m_guid.c_str());
        }
    }
    return true;
}

const NuvDataTree& VantryMessage::GetData() const {
    return m_data ? *m_data : NuvDataTree::Invalid();
}

void VantryMessage::SetRead(bool read) {
    m_read = read;
    // Once the service is gone, only the message's own flag changes.
    if (std::shared_ptr<VantryMessagingService> service = m_owner.lock()) service->StoreReadFlag(*this, read);
}

bool VantryMessage::IsReady() const {
    return !m_payload || m_payload->IsReady();
}
