#pragma once
// The level sections the course is chained from: one row per section with
// its platform pieces and level objects in section-local coordinates, sorted
// by file name in byte order. The table is read once from
// "fs:levels/level_sections.xml" (written by tools/zovlevels) on first use.
//
//     const LevelSection* first = FindLevelSection("first.xml");
//     for (const SectionPlatform& p : first->platforms) Spawn(p.name, offset + p.x, p.y);
//
// The file: a root whose "section" children carry the row's fields as
// attributes (file, group, difficulty, variant, world, start_x, start_y,
// end_x, end_y, start_point_x, start_point_y, start_point_z) and hold
// "platform" (name, x, y) and "object" (kind, x, y) children. A file whose
// rows are out of order or repeat a name, or that names a piece not among
// the 37 or a kind id outside 0..20, is refused whole with a log line naming
// the row and the entry.

#include <vector>

#include "NuvString.h"

class NuvFilePath;
class NuvParseTreeNode;

struct SectionPlatform {
    // One of the names of PlatformNameTable.h (the table's own text).
    const char* name;
    int pieceIndex;
    float x;
    float y;
};

struct SectionObject {
    int kind;
    float x;
    float y;
};

enum SectionDifficulty {
    kSectionNamed = -1,
    kSectionIntro = 0,
    kSectionEasy = 1,
    kSectionMedium = 2,
    kSectionHard = 3
};
enum SectionVariant { kSectionPlain = 0, kSectionBridge = 1, kSectionChallenge = 2, kSectionBonus = 3 };

struct LevelSection {
    // Key, compared on at most 128 characters.
    NuvString fileName;
    NuvString group;
    int difficulty = kSectionNamed;
    int variant = kSectionPlain;
    // -1 every world, 1 ice only, 2 lava only.
    int world = -1;
    float startX = 0.0f, startY = 0.0f;
    float endX = 0.0f, endY = 0.0f;
    float startPoint[3] = {0.0f, 0.0f, 0.0f};
    std::vector<SectionPlatform> platforms;
    std::vector<SectionObject> objects;
};

class LevelSectionTable {
public:
    static constexpr int kKeyLength = 128;
    static constexpr const char* kDefaultPath = "fs:levels/level_sections.xml";

    // Replaces the rows with the file's; false (logged, rows unchanged) when
    // the file cannot be read or is refused.
    bool Load(const NuvFilePath& path);
    bool LoadDocument(const NuvParseTreeNode& root, const char* sourceName);

    int GetCount() const { return (int)m_rows.size(); }
    const LevelSection* Get(int index) const;
    const LevelSection* Find(const char* name) const;
    // Index of the named row; 0 when there is none.
    int GetIndex(const char* name) const;

    // The process's table, read from kDefaultPath the first time it is asked for.
    static LevelSectionTable& Global();

private:
    std::vector<LevelSection> m_rows;
};

// The process's table (LevelSectionTable::Global).
int GetLevelSectionCount();
const LevelSection* GetLevelSection(int index);
const LevelSection* FindLevelSection(const char* name);
bool HasLevelSection(const char* name);
int GetLevelSectionIndex(const char* name);
