/*
 * Reads the table of level sections from an XML document and answers lookups by index or name.
 * Load parses the file and passes the tree to LoadDocument, which checks the sections with their
 * platforms and objects and takes over the rows only when all of them pass. The free functions at
 * the end work on one shared table, which the first call to reach it loads from the default path.
 */
#include "LevelSectionTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NuvFileBuffer.h"
#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "ObjectKindDefinition.h"
#include "PlatformNameTable.h"

namespace {

const char* kFields[] = {"file",    "group", "difficulty", "variant",       "world",         "start_x",
                         "start_y", "end_x", "end_y",      "start_point_x", "start_point_y", "start_point_z"};

// Returns false so that a failed check can log and leave LoadDocument in one statement.
bool Refuse(const char* source, int row, const char* rowName, const char* what) {
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "LevelSectionTable - %s refused: row %d (%s): %s", source, row,
           rowName ? rowName : "?", what);
    return false;
}

}  // namespace

bool LevelSectionTable::Load(const NuvFilePath& path) {
    const NuvString source = path.GetFullPath();
    NuvFileBuffer file;
    if (!file.Load(path)) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "LevelSectionTable - unable to read %s", source.c_str());
        return false;
    }
    // The stream reads from the file's buffer and the root belongs to the tree, so all three stay
    // alive until LoadDocument has returned.
    NuvStreamMemory stream(file.GetData(), file.GetSize(), file.GetSize(), -1);
    NuvParseTree tree(-1);
    tree.SetSourceName(source.c_str());
    const NuvParseTreeNode* root = tree.ReadDocument(&stream, -1);
    if (!root) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "LevelSectionTable - %s is not an XML document",
               source.c_str());
        return false;
    }
    return LoadDocument(*root, source.c_str());
}

bool LevelSectionTable::LoadDocument(const NuvParseTreeNode& root, const char* source) {
    std::vector<LevelSection> rows;
    rows.reserve(root.GetChildCount());
    char what[192];
    for (int i = 0; i < root.GetChildCount(); ++i) {
        const NuvParseTreeNode& node = *root.GetChild(i);
        if (!(node.GetName() == "section")) continue;
        // Counts accepted sections, so other elements of the document do not shift the row numbers
        // in the log.
        const int row = (int)rows.size();
        const char* file = node.GetAttribute("file");
        // Missing attributes are refused first, because the code below uses the file and group
        // strings without testing for null.
        for (const char* field : kFields) {
            if (!node.GetAttribute(field)) {
                std::snprintf(what, sizeof what, "no \"%s\"", field);
                return Refuse(source, row, file, what);
            }
        }
        // An equal key is refused as well as a smaller one, so no two rows share their first
        // kKeyLength bytes and Find has at most one match.
        if (!rows.empty() && std::strncmp(rows.back().fileName.c_str(), file, kKeyLength) >= 0)
            return Refuse(source, row, file, "not after the row before it in byte order");
        LevelSection section;
        section.fileName = file;
        section.group = node.GetAttribute("group");
        section.difficulty = node.GetAttributeInt("difficulty");
        section.variant = node.GetAttributeInt("variant");
        section.world = node.GetAttributeInt("world");
        section.startX = node.GetAttributeFloat("start_x");
        section.startY = node.GetAttributeFloat("start_y");
        section.endX = node.GetAttributeFloat("end_x");
        section.endY = node.GetAttributeFloat("end_y");
        section.startPoint[0] = node.GetAttributeFloat("start_point_x");
        section.startPoint[1] = node.GetAttributeFloat("start_point_y");
        section.startPoint[2] = node.GetAttributeFloat("start_point_z");
        if (section.difficulty < -1 || section.difficulty > 3 || section.variant < 0 || section.variant > 3)
            return Refuse(source, row, file, "difficulty or variant out of range");
        for (int j = 0; j < node.GetChildCount(); ++j) {
            const NuvParseTreeNode& entry = *node.GetChild(j);
            if (entry.GetName() == "platform") {
                const char* name = entry.GetAttribute("name");
                const int piece = FindPlatformIndex(name);
                if (piece < 0) {
                    std::snprintf(what, sizeof what, "platform %d names no piece (\"%s\")",
                                  (int)section.platforms.size(), name ? name : "");
                    return Refuse(source, row, file, what);
                }
                // The name is taken from the piece table, not from the document, whose tree is
                // gone after Load.
                section.platforms.push_back({GetPlatformName(piece)->name, piece,
                                             entry.GetAttributeFloat("x"), entry.GetAttributeFloat("y")});
            } else if (entry.GetName() == "object") {
                const char* kind = entry.GetAttribute("kind");
                char* end = nullptr;
                const long parsed = kind ? std::strtol(kind, &end, 10) : -1;
                // The whole text must be a number: "12" gives 12, while "12x" stops at the x and
                // an empty text consumes nothing, so both become -1.
                const int id = (kind && end != kind && *end == '\0') ? int(parsed) : -1;
                if (!GetObjectKindDefinition(id)) {
                    std::snprintf(what, sizeof what, "object %d has no kind id 0..20 (\"%s\")",
                                  (int)section.objects.size(), kind ? kind : "");
                    return Refuse(source, row, file, what);
                }
                section.objects.push_back({id, entry.GetAttributeFloat("x"), entry.GetAttributeFloat("y")});
            }
        }
        rows.push_back(std::move(section));
    }
    // Reached only when every row has passed; a refused document leaves the earlier rows in place.
    m_rows = std::move(rows);
    return true;
}

const LevelSection* LevelSectionTable::Get(int index) const {
    return (index >= 0 && index < GetCount()) ? &m_rows[index] : nullptr;
}

const LevelSection* LevelSectionTable::Find(const char* name) const {
    if (!name) return nullptr;
    for (const LevelSection& row : m_rows) {
        // Only the first kKeyLength bytes count, so longer names that agree in them find the same
        // row.
        if (std::strncmp(row.fileName.c_str(), name, kKeyLength) == 0) return &row;
    }
    return nullptr;
}

// The answer 0 stands for the first row and for an unknown name alike; HasLevelSection tells them
// apart.
int LevelSectionTable::GetIndex(const char* name) const {
    const LevelSection* row = Find(name);
    return row ? int(row - m_rows.data()) : 0;
}

LevelSectionTable& LevelSectionTable::Global() {
    static LevelSectionTable s_table;
    static bool s_tried = false;
    if (!s_tried) {
        // Set before loading, so a failed load is not tried again and the table stays empty with a
        // count of 0.
        s_tried = true;
        s_table.Load(NuvFilePath(kDefaultPath));
    }
    return s_table;
}

int GetLevelSectionCount() {
    return LevelSectionTable::Global().GetCount();
}
const LevelSection* GetLevelSection(int index) {
    return LevelSectionTable::Global().Get(index);
}
const LevelSection* FindLevelSection(const char* name) {
    return LevelSectionTable::Global().Find(name);
}
bool HasLevelSection(const char* name) {
    return LevelSectionTable::Global().Find(name) != nullptr;
}
int GetLevelSectionIndex(const char* name) {
    return LevelSectionTable::Global().GetIndex(name);
}
