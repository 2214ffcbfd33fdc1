/*
 * Turns a text with escapes and "[GROUP_KEY]" references into its final form by one left-to-right
 * scan that calls itself on translated texts. The public Translate overloads pick the manager and
 * start a fresh Expansion, which the nested Expand calls share, so the limits count for the whole
 * request and not per level. References are answered by the translators of their group in the
 * order added. The manager owns its translators from AddTranslator until RemoveTranslator or its
 * own destruction.
 */
#include "NuvTranslationManager.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "NuvLog.h"

namespace {

// Does not own the manager; the constructor and destructor below keep it up to date.
NuvTranslationManager* g_translationManager = nullptr;

// Gives 0 to 15 for a hex digit of either case and -1 for other characters, which ends the digit
// loop of the "\x" escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Searches by length and not up to a 0 byte, so the scan stays within the text Expand was given.
size_t FindFrom(const char* text, size_t length, size_t from, char c) {
    for (size_t i = from; i < length; ++i)
        if (text[i] == c) return i;
    return std::string::npos;
}

}  // namespace

NuvTranslationManager::NuvTranslationManager() {
    // The manager constructed last becomes the global one, replacing an earlier one that may still
    // exist.
    g_translationManager = this;
}

NuvTranslationManager::~NuvTranslationManager() {
    // An older manager destroyed after a newer one was made must not clear the newer one's
    // registration.
    if (g_translationManager == this) g_translationManager = nullptr;
    // A translator may sit in several groups; delete each one once.
    std::set<NuvTranslator*> owned;
    for (auto& group : m_groups)
        for (NuvTranslator* t : group.second) owned.insert(t);
    m_groups.clear();
    for (NuvTranslator* t : owned) delete t;
}

NuvTranslationManager* NuvTranslationManager::GetGlobal() {
    return g_translationManager;
}

void NuvTranslationManager::AddTranslator(const char* group, NuvTranslator* translator) {
    if (!translator) return;
    m_groups[std::string(group ? group : "")].push_back(translator);
}

void NuvTranslationManager::AddTranslator(const NuvString& group, NuvTranslator* translator) {
    if (!translator) return;
    m_groups[std::string(group.data(), group.size())].push_back(translator);
}

bool NuvTranslationManager::RemoveTranslator(NuvTranslator* translator) {
    bool found = false;
    for (auto& group : m_groups) {
        std::vector<NuvTranslator*>& list = group.second;
        // The index stays put after an erase, because the next element has moved into its place.
        // An emptied group remains in the map, so its references are left as written one by one
        // instead of counting as an unknown group.
        for (size_t i = 0; i < list.size();) {
            if (list[i] == translator) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                found = true;
            } else {
                ++i;
            }
        }
    }
    return found;
}

const std::vector<NuvTranslator*>* NuvTranslationManager::FindGroup(const std::string& group) const {
    const auto it = m_groups.find(group);
    return it == m_groups.end() ? nullptr : &it->second;
}

// What one call of Translate has used so far.
struct NuvTranslationManager::Expansion {
    // Holds the path from the outermost reference to the current one, not everything seen so far;
    // the same reference may therefore appear twice side by side without being taken for a cycle.
    std::vector<std::string> active;  // "GROUP_KEY" of the references being expanded
    int lookups = 0;
    size_t translatedBytes = 0;
    bool cycleLogged = false;
    bool limitLogged = false;
};

NuvString NuvTranslationManager::MakeKey(const NuvString& id) {
    if (id.empty()) return NuvString();
    if (id.size() >= 2 && id[0] == '[' && id[id.size() - 1] == ']') return id;
    // The id must be longer than the prefix itself, so a bare "ID_" counts as unprefixed and
    // becomes "[ID_ID_]".
    const bool prefixed = id.size() > 3 && std::strncmp(id.c_str(), "ID_", 3) == 0;
    NuvString key("[");
    if (!prefixed) key += "ID_";
    key += id;
    key += ']';
    return key;
}

void NuvTranslationManager::Translate(NuvString& output, NuvTranslationManager* manager,
                                      const NuvString& input) {
    Expansion expansion;
    Expand(output, manager ? manager : g_translationManager, input.data(), input.size(), expansion);
}

void NuvTranslationManager::Translate(NuvString& output, NuvTranslationManager* manager, const char* input) {
    const char* text = input ? input : "";
    Expansion expansion;
    Expand(output, manager ? manager : g_translationManager, text, std::char_traits<char>::length(text),
           expansion);
}

// Plain stretches are copied in bulk: p marks where the uncopied text begins, and each handled
// escape or reference first appends what lies before it and then moves p past itself. Building in
// a local result lets the output share storage with the input text.
void NuvTranslationManager::Expand(NuvString& output, NuvTranslationManager* manager, const char* text,
                                   size_t length, Expansion& expansion) {
    NuvString result;
    size_t p = 0;  // start of the text not yet copied
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        // An unknown escape keeps its backslash, since p does not move, and the next character is
        // scanned normally; in "\[" the bracket still opens a reference. A backslash at the very
        // end is copied as it stands.
        if (c == '\\' && i + 1 < length) {
            const char next = text[i + 1];
            if (next == '\\') {
                // The copied stretch includes the first backslash and p skips the second, so two
                // become one.
                result.append(text + p, i + 1 - p);
                p = i + 2;
                ++i;
            } else if (next == 'n' || next == 't') {
                result.append(text + p, i - p);
                result.push_back(next == 'n' ? '\n' : '\t');
                p = i + 2;
                ++i;
            } else if (next == 'x') {
                result.append(text + p, i - p);
                int value = 0;
                int digits = 0;
                // Reads at most two hex digits and stops at the first other character: "\x4A"
                // gives 4 * 16 + 10 = 74.
                for (size_t k = i + 2; k < length && k < i + 4; ++k) {
                    const int h = HexValue(text[k]);
                    if (h < 0) break;
                    value = value * 16 + h;
                    ++digits;
                }
                // A value of 0 adds nothing, so an escape cannot put a 0 byte into the text.
                if (digits > 0 && value != 0) result.push_back(static_cast<char>(value));
                // The escape always spans four characters, clipped at the end of the text.
                p = i + 4 < length ? i + 4 : length;
                // One less than p, because the loop header adds 1 before the next character is
                // looked at.
                i = p - 1;
            }
        } else if (c == '[') {
            // A doubled bracket stands for one literal "[": the first is copied and the second
            // skipped.
            if (i + 1 < length && text[i + 1] == '[') {
                result.append(text + p, i + 1 - p);
                p = i + 2;
                ++i;
                continue;
            }
            result.append(text + p, i - p);
            const size_t close = FindFrom(text, length, i, ']');
            // The first underscore ends the group name, so "[ID_BOOST_NAME]" asks group "ID" for
            // the key "BOOST_NAME".
            const size_t split = FindFrom(text, length, i, '_');
            const std::vector<NuvTranslator*>* translators = nullptr;
            if (close != std::string::npos && split != std::string::npos && split < close && manager)
                translators = manager->FindGroup(std::string(text + i + 1, split - i - 1));
            if (!translators) {
                // Malformed reference or unknown group: the text comes back as written.
                NuvString unchanged(text, length);
                // Drops the partial result too, so escapes handled earlier in this text return to
                // their written form. In a nested call this affects the translated text alone, not
                // the text that refers to it. The copy is made first because the text may lie in
                // the output's own storage.
                output = std::move(unchanged);
                return;
            }
            const NuvString key(text + split + 1, close - split - 1);
            const std::string reference(text + i + 1, close - i - 1);
            const bool cycle = std::find(expansion.active.begin(), expansion.active.end(), reference) !=
                               expansion.active.end();
            if (cycle || expansion.lookups >= kMaxLookups) {
                bool& logged = cycle ? expansion.cycleLogged : expansion.limitLogged;
                if (!logged)
                    NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN,
                           cycle ? "NuvTranslationManager::Translate() [%s] refers to itself; left unexpanded"
                                 : "NuvTranslationManager::Translate() too many references at [%s]; the rest "
                                   "are left unexpanded",
                           reference.c_str());
                logged = true;
                result.append(text + i, close + 1 - i);
                p = close + 1;
                i = close;
                continue;
            }
            ++expansion.lookups;
            NuvString translated;
            bool found = false;
            // The first translator that knows the key wins, so the order of registration sets
            // priority. One that reports success without assigning a text makes the reference
            // vanish.
            for (NuvTranslator* t : *translators) {
                if (t->Translate(key, translated)) {
                    found = true;
                    break;
                }
            }
            // Checked before the bytes are added: with 1048000 used, a text of 1000 bytes would
            // reach 1049000, above 1048576, and is refused.
            if (found && expansion.translatedBytes + translated.size() > kMaxTranslatedBytes) {
                if (!expansion.limitLogged)
                    NuvLog(
                        LOGCHANNEL_UI, LOGTYPE_WARN,
                        "NuvTranslationManager::Translate() translations too long at [%s]; the rest are left "
                        "unexpanded",
                        reference.c_str());
                expansion.limitLogged = true;
                found = false;
            }
            if (!found) {
                result.append(text + i, close + 1 - i);
            } else if (static_cast<int>(expansion.active.size()) + 1 >= kMaxExpansionDepth) {
                expansion.translatedBytes += translated.size();
                result.append(translated);
            } else {
                expansion.translatedBytes += translated.size();
                // Must be on the path before the nested call and off it afterwards; otherwise a
                // self-reference would go unnoticed, or a later sibling would look like a cycle.
                expansion.active.push_back(reference);
                NuvString expanded;
                Expand(expanded, manager, translated.data(), translated.size(), expansion);
                expansion.active.pop_back();
                result.append(expanded);
            }
            p = close + 1;
            i = close;
        }
    }
    result.append(text + p, length - p);
    output = std::move(result);
}
