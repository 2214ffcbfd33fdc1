#pragma once
// Lays out one line of marked-up text with a font, and keeps the registry of
// markup plugins.
//
//     NuvTextFormatter::Create(0);                        // UI text-system start-up
//     NuvTextFormatter::Get()->RegisterPlugin(new NuvTextColourFormattingPlugin());
//     NuvTextFormatParams params;  params.font = font;  params.truncate = 1;  params.maxWidth = 120;
//     NuvTextLayoutState state;  NuvTextContinuation rest;  NuvTextLayout line;
//     NuvTextFormatter::Layout(state, "Hello <COL=255,0,0>red</COL> world", params, rest, line);
//     // rest.cut: where the next line starts; rest.prefixTags: tags to open there
//     NuvTextFormatter::Destroy();                        // deletes the plugins
//
// A tag is "<NAME>" or "<NAME=value>", closed by "</NAME>"; "~" places the
// next character without markup meaning. Tag names without a plugin are
// skipped. Layout works without a registry (every tag is then skipped).

#include <cstdint>

#include "NuvString.h"
#include "NuvTextLayout.h"
#include "NuvVector.h"

// A markup tag's behaviour. Plugins return 1 to go on with the line.
class NuvTextFormattingPluginInterface {
public:
    virtual ~NuvTextFormattingPluginInterface() {}
    virtual NuvString GetTag() const = 0;
    // cursor.position is the index of the tag's ">"; style is the top style.
    virtual int OnOpenTag(NuvTextLayoutState& state, const NuvString& value, NuvTextCursor& cursor,
                          const NuvTextStyle& style, const NuvTextFormatParams& params, const NuvString& text,
                          NuvTextLayout& layout) = 0;
    virtual int OnCloseTag(NuvTextLayoutState& state, NuvTextCursor& cursor, const NuvTextStyle& style,
                           const NuvTextFormatParams& params, const NuvString& text,
                           NuvTextLayout& layout) = 0;
};

class NuvTextFormatter {
public:
    static constexpr int kPluginCapacity = 20;
    static constexpr int kIndexSlots = 80;
    static constexpr int kIndexBuckets = 40;

    // The process-wide registry; Create replaces nothing when one exists.
    static void Create(int heap);
    static void Destroy();
    static NuvTextFormatter* Get();

    // Takes ownership. A plugin whose tag is registered already is deleted
    // at once (the first stays in use); so is one beyond the capacity.
    void RegisterPlugin(NuvTextFormattingPluginInterface* plugin);
    NuvTextFormattingPluginInterface* FindPlugin(const NuvString& name) const;
    int GetPluginCount() const { return (int)m_plugins.size(); }

    // Lays out one line of text (see the header comment). Empties the state's
    // stacks first; overwrites continuation and layout.
    static void Layout(NuvTextLayoutState& state, const NuvString& text, const NuvTextFormatParams& params,
                       NuvTextContinuation& continuation, NuvTextLayout& layout);

    // The index's name hash (PJW style over the bytes taken as signed).
    static uint32_t HashName(const char* name, size_t length);

private:
    explicit NuvTextFormatter(int heap);
    ~NuvTextFormatter();

    struct Slot {
        uint32_t hash;
        uint16_t plugin;
        uint16_t home;  // 0xFFFF: free
    };

    NuvVector<NuvTextFormattingPluginInterface*> m_plugins;
    NuvVector<Slot> m_index;
};
