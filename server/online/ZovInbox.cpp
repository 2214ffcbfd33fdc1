#include "ZovInbox.h"

#include "ZovBannerPayload.h"
#include "ZovOnlineText.h"
#include "ZovServer.h"

bool ZovInbox::Put(int64_t userId, const std::string& topic, int type, const std::string& dataJson,
                   int64_t expires, const ZovInboxPayload* payload) {
    ZovStatement insert = m_context.storage.Prepare(
        "INSERT OR IGNORE INTO online_messages(guid, user_id, topic, type, data_json, payload_guid, "
        "payload_alias, "
        "payload_file, payload_hash, payload_flags, expires, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)");
    insert.Bind(1, ZovRandomHex()).Bind(2, userId).Bind(3, topic).Bind(4, type).Bind(5, dataJson);
    if (payload) {
        insert.Bind(6, payload->guid)
            .Bind(7, payload->alias)
            .Bind(8, payload->fileName)
            .Bind(9, payload->hash);
        insert.Bind(10, payload->flags);
    } else {
        for (int i = 6; i <= 10; ++i) insert.BindNull(i);
    }
    insert.Bind(11, expires).Bind(12, m_context.Now());
    return insert.Run();
}

std::string ZovInbox::SponsorBannerData() const {
    // The banner runs the sponsor's promotion in the game ("enable_dd").
    std::string data =
        std::string("{\"banner_image\":\"") + ZovBannerPayload::kImageName + "\",\"enable_dd\":\"true\"";
    // Only an operator's certificate makes the server's pages open in a
    // browser; the self-made authority is trusted by the game alone.
    if (!m_context.options.certificateFile.empty()) {
        data += ",\"click_url\":\"";
        for (char c : m_context.baseAddress + kSponsorBannerPage) {
            if (c == '"' || c == '\\') data += '\\';
            data += c;
        }
        data += "\"";
    }
    return data + "}";
}

bool ZovInbox::Fetch(int64_t userId, std::vector<ZovInboxMessage>& out) {
    const int64_t now = m_context.Now();
    return m_context.storage.Transaction([&] {
        const std::string configuration = "{\"video_limit\":\"" + std::to_string(kAdVideoLimit) + "\"}";
        if (!Put(userId, kAdConfigurationTopic, kAdConfigurationType, configuration, 0, nullptr))
            return false;
        if (m_banner && !Put(userId, kSponsorBannerTopic, kSponsorBannerType, SponsorBannerData(),
                             now + kSponsorBannerDays * 86400, m_banner))
            return false;
        ZovStatement list = m_context.storage.Prepare(
            "SELECT m.id, m.guid, m.type, m.data_json, m.expires, m.payload_guid, m.payload_alias, "
            "m.payload_file, "
            "m.payload_hash, m.payload_flags, d.user_id IS NOT NULL FROM online_messages m "
            "LEFT JOIN online_message_deliveries d ON d.user_id = m.user_id AND d.message_id = m.id "
            "WHERE m.user_id = ? AND (m.expires = 0 OR m.expires > ?) ORDER BY m.id LIMIT ?");
        list.Bind(1, userId).Bind(2, now).Bind(3, kMaxMessages);
        std::vector<int64_t> ids;
        while (list.Step()) {
            ZovInboxMessage message;
            ids.push_back(list.ColumnInt64(0));
            message.guid = list.ColumnText(1);
            message.type = int(list.ColumnInt64(2));
            message.dataJson = list.ColumnText(3);
            message.expires = list.ColumnInt64(4);
            message.hasPayload = !list.ColumnIsNull(5);
            if (message.hasPayload) {
                message.payload.guid = list.ColumnText(5);
                message.payload.alias = list.ColumnText(6);
                message.payload.fileName = list.ColumnText(7);
                message.payload.hash = list.ColumnText(8);
                message.payload.flags = int(list.ColumnInt64(9));
                if (m_banner && message.payload.guid == m_banner->guid) {
                    message.payload = *m_banner;
                    message.dataJson = SponsorBannerData();
                }
            }
            message.read = list.ColumnInt64(10) != 0;
            out.push_back(message);
        }
        if (list.IsError()) return false;
        for (int64_t id : ids) {
            ZovStatement deliver = m_context.storage.Prepare(
                "INSERT OR IGNORE INTO online_message_deliveries(user_id, message_id, delivered_at) "
                "VALUES(?, ?, ?)");
            deliver.Bind(1, userId).Bind(2, id).Bind(3, now);
            if (!deliver.Run()) return false;
        }
        return true;
    });
}
