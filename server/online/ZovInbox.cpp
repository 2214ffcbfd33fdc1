/*
 * Keeps each player's messages in online_messages and hands them out with a read flag.
 * LoadOperatorMessages turns the operator's files into messages whose list is passed to the
 * constructor. Fetch then works in one transaction: it offers the standard and operator messages
 * through Put, lists what has not expired, and records the deliveries last. Put may be repeated on
 * each fetch because an existing message is left as it is.
 */
#include "ZovInbox.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NuvDataTree.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvStreamMemory.h"
#include "ZovBannerPayload.h"
#include "ZovOnlineText.h"
#include "ZovServer.h"

bool ZovInbox::Put(int64_t userId, const std::string& topic, int type, const std::string& dataJson,
                   int64_t expires, const ZovInboxPayload* payload) {
    // OR IGNORE turns a message the user already holds into a successful no-op, so Run reports
    // false only for real errors. The new random guid is then discarded and the stored one stays.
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
        // Without a payload its five columns stay NULL, and Fetch reads a NULL payload_guid as "no
        // payload".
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
        // A quote or backslash in the address would end or distort the JSON string, so each gets a
        // backslash in front.
        for (char c : m_context.baseAddress + kSponsorBannerPage) {
            if (c == '"' || c == '\\') data += '\\';
            data += c;
        }
        data += "\"";
    }
    // The object is closed only here, which lets click_url be added as an optional last member.
    return data + "}";
}

// The text parsed as JSON into the tree; false when it is not JSON.
bool ZovParseJson(const std::string& json, NuvDataTree& out) {
    NuvStreamMemory stream(json.size() + 1, -1);
    stream.Write(json.data(), json.size());
    stream.Rewind();
    NuvDataTreeListener tree(0);
    tree.Parse(NuvDataTreeListener::ParseFunction(nullptr), &stream);
    if (!NuvJSONFlexParser::Parse(&stream, &tree, 0)) return false;
    out.Assign(tree);
    return true;
}

namespace {

// One object, whole: its brackets close in order and nothing follows the
// last one (the parser itself takes a cut file for what it read of it).
bool IsWholeObject(const std::string& json) {
    const size_t first = json.find_first_not_of(" \t\r\n");
    const size_t last = json.find_last_not_of(" \t\r\n");
    if (first == std::string::npos || json[first] != '{' || json[last] != '}') return false;
    // The brackets still open, innermost last. For {"a":[1]} it grows to "{[", shrinks to "{" at
    // the ] and is empty at the final }.
    std::string open;
    bool inString = false;
    for (size_t i = first; i <= last; ++i) {
        const char c = json[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            open += c;
        } else if (c == '}' || c == ']') {
            if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return false;
            open.pop_back();
            // The outermost object closed before the end of the text: {}{} is refused at its
            // second character.
            if (open.empty() && i != last) return false;
        }
    }
    // A text such as {"a} does end in a brace, but that brace lies inside an open string.
    return !inString && open.empty();
}

bool IsMessageName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace

std::vector<ZovInbox::OperatorMessage> ZovInbox::LoadOperatorMessages(const std::string& dataFolder) {
    namespace fs = std::filesystem;
    std::vector<OperatorMessage> messages;
    std::error_code error;
    const fs::path folder = fs::path(dataFolder) / "messages";
    // With an empty data folder the path would be the relative "messages", that is, a folder of
    // the working directory.
    if (dataFolder.empty() || !fs::is_directory(folder, error)) return messages;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".json") files.push_back(it->path());
    // Directory order is unspecified. The sorted order decides which files fall within the limit
    // and the order in which Fetch inserts them, so among messages first put in together the last
    // name is the newest.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.stem().string();
        const auto skip = [&](const char* why) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "ZovInbox: operator message %s left out: %s",
                   file.string().c_str(), why);
        };
        if (int(messages.size()) >= kMaxOperatorMessages) {
            skip("too many messages");
            continue;
        }
        if (!IsMessageName(name)) {
            skip("its name is not lowercase letters, digits, '_' and '-'");
            continue;
        }
        const uintmax_t size = fs::file_size(file, error);
        // The size is checked before reading, so an oversized file is never loaded into memory.
        if (error || size > kMaxOperatorMessageBytes) {
            skip("unreadable or too large");
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string json = text.str();
        const size_t open = json.find_first_not_of(" \t\r\n");
        NuvDataTree data;
        if (!in || !IsWholeObject(json) || !ZovParseJson(json, data)) {
            skip("not a JSON object");
            continue;
        }
        // The banner's picture unless the operator names one.
        if (!data.FindChild("banner_image").IsValid()) {
            // The new member goes right after the opening brace and needs a comma only if another
            // follows: {} becomes {"banner_image":"banner.png"}, and {"a":1} becomes
            // {"banner_image":"banner.png","a":1}.
            const size_t close = json.find_first_not_of(" \t\r\n", open + 1);
            const bool empty = close != std::string::npos && json[close] == '}';
            json.insert(open + 1, std::string("\"banner_image\":\"") + ZovBannerPayload::kImageName + "\"" +
                                      (empty ? "" : ","));
        }
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "ZovInbox: operator message %s", name.c_str());
        messages.push_back({kOperatorTopicPrefix + name, json});
    }
    return messages;
}

// Messages are appended to out while the transaction is still running, so the caller may use them
// only when this returns true.
bool ZovInbox::Fetch(int64_t userId, std::vector<ZovInboxMessage>& out) {
    const int64_t now = m_context.Now();
    return m_context.storage.Transaction([&] {
        const std::string configuration = "{\"video_limit\":\"" + std::to_string(kAdVideoLimit) + "\"}";
        if (!Put(userId, kAdConfigurationTopic, kAdConfigurationType, configuration, 0, nullptr))
            return false;
        // The expiry takes effect only when the row is first inserted. Later fetches compute a
        // later date, but Put ignores it, so the 30 days do not start again.
        if (m_banner && !Put(userId, kSponsorBannerTopic, kSponsorBannerType, SponsorBannerData(),
                             now + kSponsorBannerDays * 86400, m_banner))
            return false;
        // After the sponsor's: the newest banner message is the one shown.
        if (m_banner && m_operatorMessages)
            for (const OperatorMessage& message : *m_operatorMessages)
                if (!Put(userId, message.topic, kSponsorBannerType, message.dataJson, 0, m_banner))
                    return false;
        // The left join finds an earlier delivery, and that becomes the read flag. Deliveries are
        // written only after this list is complete, so a message handed out for the first time
        // still shows as unread.
        ZovStatement list = m_context.storage.Prepare(
            "SELECT m.id, m.guid, m.type, m.data_json, m.expires, m.payload_guid, m.payload_alias, "
            "m.payload_file, "
            "m.payload_hash, m.payload_flags, d.user_id IS NOT NULL, m.topic FROM online_messages m "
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
                // Stored payload columns may describe an older archive, so the running server's
                // description replaces them. Operator messages get the new payload too but keep
                // their own data; only the sponsor's data is rebuilt.
                if (m_banner && message.payload.guid == m_banner->guid) {
                    message.payload = *m_banner;
                    if (list.ColumnText(11) == kSponsorBannerTopic) message.dataJson = SponsorBannerData();
                }
            }
            message.read = list.ColumnInt64(10) != 0;
            out.push_back(message);
        }
        // The loop ends the same way after the last row and after an error; a list cut short must
        // not be recorded as delivered.
        if (list.IsError()) return false;
        for (int64_t id : ids) {
            // OR IGNORE keeps the time of the first delivery when the message is fetched again.
            ZovStatement deliver = m_context.storage.Prepare(
                "INSERT OR IGNORE INTO online_message_deliveries(user_id, message_id, delivered_at) "
                "VALUES(?, ?, ?)");
            deliver.Bind(1, userId).Bind(2, id).Bind(3, now);
            if (!deliver.Run()) return false;
        }
        return true;
    });
}
