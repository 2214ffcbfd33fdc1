#pragma once
#include <map>
#include <string>
#include <vector>

#include "NuvString.h"
#include "NuvTranslator.h"

// Holds the translators by group and expands "[GROUP_KEY]" references and
// backslash escapes in texts. One global instance.
class NuvTranslationManager {
public:
    // Bounds of one expansion. A translated text reached at the nesting limit
    // is appended as it stands. A reference met again inside its own
    // expansion (a cycle in the data), and every reference met once the
    // translator look-ups or the translated bytes of this expansion are used
    // up, is left as written; each of these is logged once per expansion.
    static constexpr int kMaxExpansionDepth = 16;
    static constexpr int kMaxLookups = 4096;
    static constexpr size_t kMaxTranslatedBytes = 1024 * 1024;

    NuvTranslationManager();   // becomes the global instance
    ~NuvTranslationManager();  // clears the global instance, deletes every registered translator

    NuvTranslationManager(const NuvTranslationManager&) = delete;
    NuvTranslationManager& operator=(const NuvTranslationManager&) = delete;

    static NuvTranslationManager* GetGlobal();

    // Appends the translator to the group (created when needed). The same
    // translator may be added to several groups; the manager owns it from now on.
    void AddTranslator(const NuvString& group, NuvTranslator* translator);
    void AddTranslator(const char* group, NuvTranslator* translator);

    // Removes every occurrence of the translator; true when it was registered
    // anywhere. The caller takes ownership back.
    bool RemoveTranslator(NuvTranslator* translator);

    // Expands escapes and references of the input into the output. A null
    // manager means the global instance (no groups when there is none).
    static void Translate(NuvString& output, NuvTranslationManager* manager, const NuvString& input);
    static void Translate(NuvString& output, NuvTranslationManager* manager, const char* input);

    // The string key of a text id: "BOOST_VACUUM_NAME" and "ID_BOOST_VACUUM_NAME"
    // give "[ID_BOOST_VACUUM_NAME]"; an id that is a key already ("[...]")
    // stays as it is; an empty id gives an empty text.
    static NuvString MakeKey(const NuvString& id);

    // The translators of a group in the order added, or null when the group is unknown.
    const std::vector<NuvTranslator*>* FindGroup(const std::string& group) const;

private:
    struct Expansion;
    static void Expand(NuvString& output, NuvTranslationManager* manager, const char* text, size_t length,
                       Expansion& expansion);

    std::map<std::string, std::vector<NuvTranslator*>> m_groups;
};
