#pragma once
// A loaded model container: the payload read into one block and used in
// place. Loading checks the header, reads the whole payload, checks that
// every reference the renderer follows stays inside it, and fixes it up.
//
//     GryContainer* c = GryContainer::Load("models/crate.gry", heap);
//     if (!c) log GryContainer::GetLastError();
//     GryRelativeArrayView meshes = c->Array(GryContainerLayout::Root::kMeshes);
//     delete c;
//
// Run-time additions (stream buffers) live beside the block in the objects
// built from it; the model builder writes one field into it: the world-matrix
// pointer of a part that carries a particle system.

#include <cstddef>
#include <cstdint>
#include <string>

#include "GryContainerLayout.h"
#include "GryRelative.h"

class GryContainer {
public:
    ~GryContainer();
    GryContainer(const GryContainer&) = delete;
    GryContainer& operator=(const GryContainer&) = delete;

    // Null (logged "Load GryContainer [%s] failed. %s.\n") when the file is
    // short, its header is wrong, the payload is incomplete or a reference
    // leaves it; null without a log when the file does not open.
    static GryContainer* Load(const char* path, int heap);
    // From a payload in memory (copied), with the same checks; reason on failure.
    static GryContainer* FromPayload(const uint8_t* payload, size_t size, int heap, std::string& reason);
    // The reason of the last failed load, "" after a success.
    static const char* GetLastError();

    // 0 when valid, else 1 version, 2 format tag, 3 header size, 4 patch table.
    static int CheckHeader(const GryContainerLayout::Header& header);

    const uint8_t* GetRoot() const { return m_payload; }
    uint8_t* GetRoot() { return m_payload; }
    uint32_t GetSize() const { return m_size; }
    GryRelativeArrayView Array(size_t rootField) const { return GryRelativeArrayView(m_payload + rootField); }
    // The mesh buffer record of a mesh record (parallel arrays), or null.
    const uint8_t* GetMeshBuffer(const uint8_t* meshRecord) const;

private:
    GryContainer(uint8_t* payload, uint32_t size) : m_payload(payload), m_size(size) {}
    // Empty when every reference lies inside the payload.
    std::string Validate() const;
    std::string CheckHierarchy() const;
    void FixUp();

    uint8_t* m_payload;
    uint32_t m_size;
};
