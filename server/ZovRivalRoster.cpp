#include "ZovRivalRoster.h"

#include <openssl/rand.h>

#include "ZovServer.h"

namespace {

// The rivals' names: a first name and a family name each, fixed per index.
constexpr const char* kFirstNames[] = {"Nimbus",   "Comet", "Pip",  "Juniper", "Bramble", "Sorrel",
                                       "Marigold", "Tansy", "Wren", "Fennel",  "Clover",  "Saffron"};
constexpr const char* kFamilyNames[] = {"Skye",  "Glimmer", "Hollow", "Brook", "Meadow", "Starling",
                                        "Frost", "Ember",   "Willow", "Dune",  "Cinder", "Gale"};
constexpr int kNameCount = int(sizeof(kFirstNames) / sizeof(kFirstNames[0]));

uint64_t Mix(uint64_t value) {
    value += 0x9e3779b97f4a7c15ull;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

// A rival's access token: as unguessable as a player's, so nobody can act as
// a rival by presenting its number.
std::string RandomToken() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

}  // namespace

std::vector<ZovRival> ZovRivalRoster::ForDay(int64_t day) const {
    std::vector<ZovRival> rivals;
    if (!m_context.options.embedded) return rivals;
    rivals.reserve(kPopulation);
    for (int index = 0; index < kPopulation; ++index) {
        ZovRival rival;
        rival.index = index;
        rival.userKey = "rival-" + std::to_string(index);
        rival.name = std::string(kFirstNames[index % kNameCount]) + " " +
                     kFamilyNames[(index * 7 + index / kNameCount) % kNameCount];
        rival.socialId = std::to_string(100000000000000ull + uint64_t(index) * 7919ull);
        const uint64_t draw = Mix(uint64_t(day) * 1000003ull + uint64_t(index));
        rival.seed = Mix(draw);
        // Most rivals play on a given day; the teams stay close to even.
        rival.playsToday = draw % 100 < 80;
        rival.team = int((draw >> 8) % 2) + 1;
        rival.games = rival.playsToday ? int((draw >> 16) % 6) + 1 : 0;
        // Scores spread from a beginner's to a practised player's.
        rival.score = rival.playsToday ? int64_t(2000 + (draw >> 24) % 48000) : 0;
        rivals.push_back(rival);
    }
    return rivals;
}

int64_t ZovRivalRoster::EnsureUser(const ZovRival& rival) {
    ZovServerStorage& storage = m_context.storage;
    std::lock_guard<std::recursive_mutex> guard(storage.Lock());
    ZovStatement find = storage.Prepare("SELECT id FROM users WHERE user_key = ?");
    find.Bind(1, rival.userKey);
    if (find.Step()) return find.ColumnInt64(0);
    int64_t userId = 0;
    const bool stored = storage.Transaction([&] {
        ZovStatement user = storage.Prepare(
            "INSERT INTO users(user_key, name, alias, is_rival, created_at) VALUES(?, ?, ?, 1, ?)");
        user.Bind(1, rival.userKey).Bind(2, rival.name).Bind(3, rival.name).Bind(4, m_context.Now());
        if (!user.Run()) return false;
        userId = storage.LastInsertId();
        const std::string token = RandomToken();
        ZovStatement account = storage.Prepare(
            "INSERT OR IGNORE INTO social_accounts(social_id, access_token, name, user_id, is_rival, "
            "created_at) "
            "VALUES(?, ?, ?, ?, 1, ?)");
        account.Bind(1, rival.socialId)
            .Bind(2, token)
            .Bind(3, rival.name)
            .Bind(4, userId)
            .Bind(5, m_context.Now());
        return !token.empty() && account.Run();
    });
    // A rolled-back insert leaves no user: its id would name nothing.
    return stored ? userId : 0;
}
