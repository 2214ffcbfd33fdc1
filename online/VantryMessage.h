// One inbox entry: a typed message with a free-form data tree and, optionally,
// a downloadable payload shared with the payload catalogue. Consumers dispatch
// on the type and read the members of the data tree they know.
//
//     void OnMessage(const std::shared_ptr<VantryMessage>& message) {
//         if (message->GetType() != 0 || message->IsRead()) return;
//         int reward = 0;
//         message->GetData().FindChild("reward").GetInt(reward);
//         message->SetRead(true);   // remembered across restarts
//     }
#pragma once

#include <cstdint>
#include <memory>

#include "NuvClosure.h"
#include "NuvDataTree.h"
#include "NuvObject.h"
#include "NuvString.h"
#include "VantryRewardMessage.h"

class VantryMessagingService;
class VantryPayload;
class VantryPayloadService;

class VantryMessage : public NuvObject, public VantryRewardMessage {
    NUV_RUNTIME_TYPE(VantryMessage, NuvObject)
public:
    VantryMessage() = default;

    // Main thread. Needs "guid", "type" and "read"; takes "expires", "data" and
    // "payload" when present. A payload goes to the catalogue, which runs ready
    // once its transfer was delivered. False leaves the message unusable.
    bool Parse(const std::weak_ptr<VantryMessagingService>& owner, const NuvDataTree& element,
               const std::shared_ptr<VantryPayloadService>& payloads,
               const std::shared_ptr<NuvClosureBase>& ready);

    // The data tree, or the shared invalid node when the server sent none.
    const NuvDataTree& GetData() const override;
    // Remembered in the read set while the owning service exists.
    void SetRead(bool read) override;
    // No payload, or the payload is ready.
    bool IsReady() const;

    const NuvString& GetGuid() const { return m_guid; }
    int64_t GetExpires() const { return m_expires; }
    int GetType() const override { return m_type; }
    bool IsRead() const override { return m_read; }
    const std::shared_ptr<VantryPayload>& GetPayload() const { return m_payload; }

private:
    NuvString m_guid;
    int64_t m_expires = 0;
    std::shared_ptr<NuvDataTree> m_data;
    int m_type = -1;
    std::shared_ptr<VantryPayload> m_payload;
    bool m_read = false;
    std::weak_ptr<VantryMessagingService> m_owner;
};
