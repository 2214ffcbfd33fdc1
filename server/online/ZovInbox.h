// The online services' inbox: the messages each player holds, handed out with
// their payloads when the client fetches its inbox. A message reaches its
// player unread once: the first fetch that hands it out records the delivery
// (once per player and message, a retried fetch included) and every later
// fetch reports it read, so the client's consumers see it again after a
// restart without taking it for a new one.
//
// Every player holds two standard messages, put in at the first fetch: the
// advertising configuration and the sponsor banner, whose payload is the
// banner picture's archive (ZovBannerPayload, installed once when the server
// starts) and which expires after kSponsorBannerDays. The banner message
// always carries the server's current banner: its payload and data are those
// of the running server, so a changed picture or a new server address
// reaches players who already hold it. Without an installed archive (a data
// folder that could not take it) there is no banner message.
//
//     ZovInbox inbox(context, &installedBanner);   // or nullptr
//     std::vector<ZovInboxMessage> messages;
//     if (inbox.Fetch(userId, messages)) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZovServerContext;
class NuvDataTree;

// The text parsed as JSON into out (left as it was when it is not JSON).
bool ZovParseJson(const std::string& json, NuvDataTree& out);

// A downloadable file of a message: served by the server from its data
// folder's "payloads" folder under the file name.
struct ZovInboxPayload {
    std::string guid;
    std::string alias;     // the file name a single file is saved under
    std::string fileName;  // in the data folder's "payloads" folder
    std::string hash;      // MD5 of the file, lowercase hex
    int flags = 1;         // 1: fetch at once; 2: a ZIP archive to unpack
};

struct ZovInboxMessage {
    std::string guid;
    int type = 0;
    bool read = false;
    int64_t expires = 0;  // 0: never
    std::string dataJson = "{}";
    bool hasPayload = false;
    ZovInboxPayload payload;
};

class ZovInbox {
public:
    // The advertising configuration every player holds: the game's ad manager
    // takes its daily limit of rewarded videos from it.
    static constexpr int kAdConfigurationType = 110;
    static constexpr const char* kAdConfigurationTopic = "ad_configuration";
    static constexpr int kAdVideoLimit = 5;
    static constexpr int kMaxMessages = 100;
    // The main menu's sponsor banner: its data names the picture inside the
    // payload ("banner_image"), switches the sponsor's promotion on
    // ("enable_dd": "true") and, on a server with an operator's certificate,
    // names the page a click opens ("click_url").
    static constexpr int kSponsorBannerType = 100;
    static constexpr const char* kSponsorBannerTopic = "sponsor_banner";
    static constexpr int64_t kSponsorBannerDays = 30;
    static constexpr const char* kSponsorBannerPage = "/moregames/ios";

    // Messages an operator has the server hand to every player: each file
    // "<name>.json" of the data folder's "messages" folder holds the data of
    // one main-menu banner message (type 100, topic "operator_<name>"), for
    // instance {"unlocks": ["boost_mega_dash"], "click_url": "https://..."}.
    // They carry the server's banner picture (the data names it as
    // "banner_image" unless the file does). Read once, when the server starts.
    static constexpr int kMaxOperatorMessages = 20;
    static constexpr size_t kMaxOperatorMessageBytes = 16 * 1024;
    static constexpr const char* kOperatorTopicPrefix = "operator_";
    struct OperatorMessage {
        std::string topic;
        std::string dataJson;
    };
    // The folder's message files, by name; a file that is too large, not a
    // JSON object or oddly named is left out (logged).
    static std::vector<OperatorMessage> LoadOperatorMessages(const std::string& dataFolder);

    // banner: the installed archive's description, or null when none is;
    // operatorMessages: as loaded at the start, or null.
    ZovInbox(ZovServerContext& context, const ZovInboxPayload* banner,
             const std::vector<OperatorMessage>* operatorMessages = nullptr)
        : m_context(context), m_banner(banner), m_operatorMessages(operatorMessages) {}

    // Puts a message for the user about a topic; a topic the user already
    // has a message about keeps the message it has. False on a storage error.
    bool Put(int64_t userId, const std::string& topic, int type, const std::string& dataJson, int64_t expires,
             const ZovInboxPayload* payload);
    // The user's messages that have not expired, oldest first; the standard
    // ones are put in first. False on a storage error (nothing recorded then).
    bool Fetch(int64_t userId, std::vector<ZovInboxMessage>& out);

private:
    // The banner message's data for the current server.
    std::string SponsorBannerData() const;

    ZovServerContext& m_context;
    const ZovInboxPayload* m_banner;
    const std::vector<OperatorMessage>* m_operatorMessages;
};
