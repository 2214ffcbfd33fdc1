// Level data: the shipped section table and collision files, the collision
// file reader and the table's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "BundleTest.h"
#include "GryContainer.h"
#include "GryContainerLayout.h"
#include "LevelSectionTable.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvStringPool.h"
#include "ObjectKindDefinition.h"
#include "PlatformDefinition.h"
#include "PlatformNameTable.h"
#include "QirPoolRow.h"
#include "QirGameWorld.h"
#include "WorldEnvironment.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace {

// Fixture for the tests that read files. Shipped data is opened under "fs:", while a test that
// needs its own input writes it with WriteTemp and opens it again under "tmp:", so a made-up file
// passes through the same loaders as the shipped ones.
class LevelDataTest : public zovtest::BundleTest {
protected:
    void WriteTemp(const std::string& name, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a loader opens the file. Writing a name again replaces the old text, which lets a
        // test reuse one file name for several cases.
        std::ofstream(tmp.path() + "/" + name) << text;
    }
};

}  // namespace

// Checks the table from three sides: row order and lookup, the columns that follow from each file
// name, and totals that would show a lost or doubled entry. The six rows outside the naming rule
// are compared with values written out by hand.
TEST_F(LevelDataTest, ShippedTableHoldsEveryRowWithItsKeys) {
    LevelSectionTable table;
    ASSERT_TRUE(table.Load(NuvFilePath("fs:levels/level_sections.xml")));
    ASSERT_EQ(table.GetCount(), 186);
    // Each row is compared with the one before it, so the loop starts at 1. The comparison is
    // strict, so two rows with the same file name fail as well as two in the wrong order.
    for (int i = 1; i < table.GetCount(); ++i)
        EXPECT_LT(std::strcmp(table.Get(i - 1)->fileName.c_str(), table.Get(i)->fileName.c_str()), 0) << i;
    EXPECT_STREQ(table.Get(0)->fileName.c_str(), "credits.xml");
    // An unknown name gives index 0, which is also the index of the first row. Only Find, with its
    // null result, tells a missing section from credits.xml.
    EXPECT_EQ(table.GetIndex("no_such_section.xml"), 0);
    EXPECT_EQ(table.Find("no_such_section.xml"), nullptr);

    // The naming rule gives group, difficulty, variant and world.
    const std::regex rule(
        "((?:(ice|lava)_)?(intro|easy|medium|hard)_\\d{3})_(a|b|c|bridge|challenge|bonus)\\.xml");
    // The rule's groups are 1 the section group, 2 the world or nothing, 3 the difficulty word and
    // 4 the variant word. For example, "ice_easy_012_bridge.xml" gives group "ice_easy_012", world
    // 1, difficulty 1 and variant 1.
    const std::map<std::string, int> difficulties{{"intro", 0}, {"easy", 1}, {"medium", 2}, {"hard", 3}};
    // The letters a, b and c share variant 0, so the variant alone does not tell such sections of
    // one group apart; the file name does.
    const std::map<std::string, int> variants{{"a", 0},      {"b", 0},         {"c", 0},
                                              {"bridge", 1}, {"challenge", 2}, {"bonus", 3}};
    std::map<std::string, int> perPrefix;
    // Indexed directly by an object's kind. This holds because Load refuses a file with a kind
    // outside 0..20, as the refusal test below shows.
    int kindCounts[kObjectKindCount] = {};
    for (int i = 0; i < table.GetCount(); ++i) {
        const LevelSection& row = *table.Get(i);
        const std::string name = row.fileName.c_str();
        for (const SectionObject& o : row.objects) ++kindCounts[o.kind];
        for (const SectionPlatform& p : row.platforms) EXPECT_GE(FindPlatformIndex(p.name), 0) << name;
        // The match keeps iterators into the searched string, so name has to be a local that lives
        // as long as m, not a temporary.
        std::smatch m;
        if (!std::regex_match(name, m, rule)) {
            ++perPrefix["named"];
            // Difficulty -1 marks a section outside the naming rule. The jump test below relies on
            // it to leave these sections out.
            EXPECT_EQ(row.difficulty, -1) << name;
            continue;
        }
        // The world group is optional; when it took no part in the match it converts to an empty
        // string, which leads to world -1 and a key without a prefix.
        const std::string world = m[2];
        ++perPrefix[(world.empty() ? "" : world + "_") + m[3].str()];
        EXPECT_STREQ(row.group.c_str(), m[1].str().c_str());
        EXPECT_EQ(row.difficulty, difficulties.at(m[3])) << name;
        EXPECT_EQ(row.variant, variants.at(m[4])) << name;
        EXPECT_EQ(row.world, world == "ice" ? 1 : world == "lava" ? 2 : -1) << name;
        // Ordinary sections join the course flat.
        EXPECT_FLOAT_EQ(row.startY, 0.0f) << name;
        EXPECT_FLOAT_EQ(row.endY, 0.0f) << name;
    }
    // The ordinary counts add up to 180 and the named rows bring the total to 186. Comparing whole
    // maps also catches a prefix that is not expected at all, such as a lava_intro section.
    const std::map<std::string, int> expected{{"intro", 5},        {"easy", 42},     {"medium", 55},
                                              {"hard", 30},        {"ice_intro", 2}, {"ice_easy", 6},
                                              {"ice_medium", 8},   {"ice_hard", 7},  {"lava_easy", 15},
                                              {"lava_medium", 10}, {"named", 6}};
    EXPECT_EQ(perPrefix, expected);
    // The table's platform and object entries, in all and per kind: barriers,
    // the flight lesson and premium crystals are never placed by a section.
    int platforms = 0;
    for (int i = 0; i < table.GetCount(); ++i) platforms += int(table.Get(i)->platforms.size());
    EXPECT_EQ(platforms, 2091);
    // Listed in order of kind id, so a new kind needs its entry at the matching place. The entries
    // add up to the 8469 checked below, which guards against a slip in this list itself.
    const int perKind[kObjectKindCount] = {523, 1574, 3657, 52, 66, 19, 752,  0,  1,  1, 1,
                                           2,   1,    1,    1,  0,  1,  1671, 49, 97, 0};
    int objects = 0;
    for (int kind = 0; kind < kObjectKindCount; ++kind) {
        EXPECT_EQ(kindCounts[kind], perKind[kind]) << GetObjectKindDefinition(kind)->name;
        objects += kindCounts[kind];
    }
    EXPECT_EQ(objects, 8469);

    // Expected columns of a section outside the naming rule; sx and sy are the start point's x and
    // y. The group is mostly the file name itself, but ice_first.xml and lava_first.xml belong to
    // "ice" and "lava" and also carry a world.
    struct Named {
        const char* name;
        const char* group;
        int world;
        float startX, endX, sx, sy;
        size_t platforms, objects;
    };
    const Named named[] = {
        {"credits.xml", "credits.xml", -1, -522.511f, 291.073f, -531.093f, 1.0f, 22, 38},
        {"first.xml", "first.xml", -1, -72.694f, 122.334f, -68.91f, 9.83f, 8, 14},
        {"ice_first.xml", "ice", 1, -175.814f, 80.242f, -127.047f, 22.223f, 14, 19},
        {"lava_first.xml", "lava", 2, -170.469f, 105.165f, -114.767f, 13.0f, 12, 10},
        {"menu.xml", "menu.xml", -1, -2.11f, 2.79f, 0.933f, 1.687f, 1, 0},
        {"tutorial.xml", "tutorial.xml", -1, -574.54f, 406.198f, -402.886f, -6.761f, 11, 44},
    };
    for (const Named& n : named) {
        const LevelSection* row = table.Find(n.name);
        // A missing row ends the test here, so the lookups of menu.xml and first.xml after the
        // loop can be used without a null check.
        ASSERT_NE(row, nullptr) << n.name;
        EXPECT_STREQ(row->group.c_str(), n.group);
        EXPECT_EQ(row->world, n.world) << n.name;
        EXPECT_EQ(row->variant, 0) << n.name;
        EXPECT_FLOAT_EQ(row->startX, n.startX) << n.name;
        EXPECT_FLOAT_EQ(row->endX, n.endX) << n.name;
        EXPECT_FLOAT_EQ(row->startPoint[0], n.sx) << n.name;
        EXPECT_FLOAT_EQ(row->startPoint[1], n.sy) << n.name;
        EXPECT_FLOAT_EQ(row->startPoint[2], 0.0f) << n.name;
        EXPECT_EQ(row->platforms.size(), n.platforms) << n.name;
        EXPECT_EQ(row->objects.size(), n.objects) << n.name;
    }
    const LevelSection* menu = table.Find("menu.xml");
    EXPECT_STREQ(menu->platforms[0].name, "platform_menu");
    EXPECT_FLOAT_EQ(menu->platforms[0].x, -0.01f);
    EXPECT_FLOAT_EQ(menu->platforms[0].y, 1.557f);
    // Unlike ordinary sections, the menu does not start and end at height 0: both ends lie at the
    // height of its single platform.
    EXPECT_FLOAT_EQ(menu->startY, 1.557f);
    EXPECT_FLOAT_EQ(menu->endY, 1.557f);
    const LevelSection* first = table.Find("first.xml");
    EXPECT_FLOAT_EQ(first->startY, 8.79f);
    EXPECT_FLOAT_EQ(first->endY, 0.53f);
    const char* firstPieces[] = {"platform_16", "platform_01", "platform_09", "platform_29",
                                 "platform_37", "platform_41", "platform_32", "platform_23"};
    for (size_t i = 0; i < std::size(firstPieces); ++i)
        EXPECT_STREQ(first->platforms[i].name, firstPieces[i]);
    EXPECT_FLOAT_EQ(first->platforms[6].y, -36.5f);
    EXPECT_EQ(first->objects[0].kind, kKindFairy);
    EXPECT_FLOAT_EQ(first->objects[0].x, 20.515f);
    // Entries 0, 8 and 13 sample the start, middle and end of the 14 objects, so a reader that
    // dropped or reordered entries would shift at least one of them.
    EXPECT_EQ(first->objects[8].kind, kKindSpawnPoint);
    EXPECT_FLOAT_EQ(first->objects[13].y, -34.904f);

    // The tutorial's lessons, in teaching order, and nowhere else.
    std::vector<int> lessons;
    // Objects keep the order of the file and are not sorted by kind: 11 appears twice in a row,
    // and 9 comes last although its id is the second lowest.
    for (const SectionObject& o : table.Find("tutorial.xml")->objects)
        if (GetObjectKindDefinition(o.kind)->category == kKindCategoryTutorialTrigger)
            lessons.push_back(o.kind);
    EXPECT_EQ(lessons, (std::vector<int>{8, 10, 11, 11, 12, 13, 14, 16, 9}));
    // Counted over all sections, the triggers come to nine, the same number as the tutorial's own
    // list. Any trigger placed in another section would raise this sum. The loop needs the
    // tutorial kinds to have consecutive ids.
    int triggers = 0;
    for (int k = kKindTutorialStart; k <= kKindTutorialCollect; ++k) triggers += kindCounts[k];
    EXPECT_EQ(triggers, 9);
}

// A runner at gear 1 (22 units a second) with the starting jump (20 units a
// second held for 0.28 s, then gravity 70) jumps from some point of each
// piece and must land at least a unit inside the next one, clearing its
// edge on the way; every ordinary section and every join between sections
// (flat, at most 20 apart) must be crossable with one jump.
TEST_F(LevelDataTest, AutopilotCrossesEveryOrdinarySectionWithSingleJumps) {
    // The numbers from the comment above. The hold lifts the runner 20 * 0.28 = 5.6 units, and the
    // slowing rise after it adds 20 * 20 / (2 * 70), about 2.86, for a peak near 8.46.
    const float speed = 22.0f, jumpSpeed = 20.0f, hold = 0.28f, gravity = 70.0f;
    auto height = [&](float t) {
        if (t <= hold) return jumpSpeed * t;
        // The second leg counts its time from the end of the hold and starts with the full jump
        // speed, so height and speed are both continuous there: at u = 0 it gives the same 5.6.
        const float u = t - hold;
        return jumpSpeed * hold + jumpSpeed * u - 0.5f * gravity * u * u;
    };
    // Whether a jump from (x0, y0) lands on a piece whose left end is (x1, y1).
    auto crosses = [&](float x0, float y0, float x1, float y1) {
        // Walks along the arc in steps of 0.044 units forward. Three seconds cover 66 units, and a
        // piece not reached by then counts as missed.
        for (float t = 0.0f; t < 3.0f; t += 0.002f) {
            const float x = x0 + speed * t, y = y0 + height(t);
            // The peak comes at 0.28 + 20 / 70, about 0.566 s. Being below the next piece's top
            // before that moment means running into its side.
            const bool falling = t > hold + jumpSpeed / gravity;
            // The first sample past the left end and below the top decides the jump. A runner who
            // fell into the gap meets this test just past x1, less than a unit inside, and fails
            // like one who hit the edge while rising.
            if (x >= x1 && y < y1) return falling && x >= x1 + 1.0f;
        }
        return false;
    };
    // Each piece is parsed once and looked up by name for every row. The map holds plain pointers,
    // so the loop at the end of the test has to delete them.
    std::map<std::string, PlatformDefinition*> pieces;
    for (int i = 0; i < kPlatformNameCount; ++i) {
        auto* piece = new PlatformDefinition(GetPlatformName(i)->name);
        piece->ParseCollisionFile(NuvFilePath(
            (std::string("fs:environments/env_01_platforms/") + GetPlatformName(i)->name + ".dae.xml")
                .c_str()));
        pieces[GetPlatformName(i)->name] = piece;
    }
    LevelSectionTable table;
    ASSERT_TRUE(table.Load(NuvFilePath("fs:levels/level_sections.xml")));
    int crossed = 0;
    for (int r = 0; r < table.GetCount(); ++r) {
        const LevelSection& row = *table.Get(r);
        if (row.difficulty < 0) continue;
        // Written as i + 1 < size because size() - 1 would wrap to a huge number for a row without
        // platforms.
        for (size_t i = 0; i + 1 < row.platforms.size(); ++i) {
            const SectionPlatform &a = row.platforms[i], &b = row.platforms[i + 1];
            // The index operator would add a null entry for an unknown name. That cannot happen
            // for a loaded table, since Load refuses a row whose platform names no piece.
            const PlatformDefinition &pa = *pieces[a.name], &pb = *pieces[b.name];
            // Bounds are relative to the piece's origin, so the platform's position is added.
            // Take-off uses the height of the right end and landing the height of the next left
            // end, which matters for sloping pieces.
            const float ax0 = a.x + pa.m_leftBound.x, ax1 = a.x + pa.m_rightBound.x,
                        ay = a.y + pa.m_rightBound.y;
            const float bx = b.x + pb.m_leftBound.x, by = b.y + pb.m_leftBound.y;
            bool ok = false;
            // Tries take-offs every half unit, from the right end back to 10 units or the start of
            // a shorter piece. An early jump is needed for a near, higher piece: with a gap of 2
            // and a rise of 5, a jump from the edge is only 1.8 high at the next piece, while one
            // from 10 units back clears it and lands about 7.4 inside.
            for (float back = 0.0f; !ok && back <= std::min(10.0f, ax1 - ax0); back += 0.5f)
                ok = crosses(ax1 - back, ay, bx, by);
            EXPECT_TRUE(ok) << row.fileName.c_str() << ": piece " << i << " to " << i + 1;
        }
        EXPECT_FLOAT_EQ(row.endY, 0.0f);
        ++crossed;
    }
    // The 186 rows less the six named ones. Without this count the test would pass even if every
    // row were skipped.
    EXPECT_EQ(crossed, 180);
    // On level ground the arc comes back to its starting height after about 1.057 s, some 23.3
    // units ahead, so a gap of 20 leaves more than 3 units beyond the edge.
    EXPECT_TRUE(crosses(0.0f, 0.0f, 20.0f, 0.0f)) << "the widest join";
    for (auto& entry : pieces) delete entry.second;
}

// Goes through every piece in every world, because each world has its own folder of collision
// files for the same piece names.
TEST_F(LevelDataTest, EveryShippedCollisionFileLoadsWithoutARejection) {
    zovtest::LogCapture log;
    for (int w = 0; w < kWorldEnvironmentCount; ++w) {
        for (int i = 0; i < kPlatformNameCount; ++i) {
            const std::string path = std::string("fs:") + GetWorldEnvironment(w)->environmentFolder +
                                     "_platforms/" + GetPlatformName(i)->name + ".dae.xml";
            PlatformDefinition piece(GetPlatformName(i)->name);
            ASSERT_TRUE(piece.ParseCollisionFile(NuvFilePath(path.c_str()))) << path;
            EXPECT_EQ(piece.m_rejectedCount, 0) << path;
            EXPECT_FALSE(piece.m_polygons.empty()) << path;
            EXPECT_LT(piece.m_leftBound.x, piece.m_rightBound.x) << path;
            // The box is widened by 5 on each side, so adding 5 gives the leftmost collision
            // point. The left bound locator has to stand exactly there, or a piece placed by its
            // bound would leave a gap or an overlap.
            EXPECT_FLOAT_EQ(piece.m_bounds.left + 5.0f, piece.m_leftBound.x) << path;
        }
    }
    // A dropped polygon is logged with the word "skipped". The capture is made before the first
    // file is parsed, so it covers all of them.
    EXPECT_FALSE(log.Contains("skipped"));
}

// Checks both halves that a piece's model needs in each world: an entry in the world's resource
// set, searched for as plain text, and a container that loads from the path the entry gives.
TEST_F(LevelDataTest, EveryPieceHasAModelInEachWorldsEnvironmentSet) {
    for (int w = 0; w < kWorldEnvironmentCount; ++w) {
        const WorldEnvironment* world = GetWorldEnvironment(w);
        std::ifstream set(zovtest::SourcePath("data/") + world->environmentResourceSet);
        // The extra parentheses around the first iterator keep the compiler from reading this line
        // as a function declaration.
        const std::string text((std::istreambuf_iterator<char>(set)), std::istreambuf_iterator<char>());
        for (int i = 0; i < kPlatformNameCount; ++i) {
            const std::string model = std::string(GetPlatformName(i)->name) + "_" + world->shortName;
            const std::string path = std::string(world->environmentFolder) + "/" + model + ".gry";
            // The search includes the tags, so a longer name that merely contains this one does
            // not count as a match.
            EXPECT_NE(text.find("<name>" + model + "</name>"), std::string::npos) << model;
            EXPECT_NE(text.find("<path>" + path + "</path>"), std::string::npos) << model;
            std::unique_ptr<GryContainer> container(GryContainer::Load(("fs:" + path).c_str(), 0));
            // The check has to stop the test here, since the next line reads from the container.
            ASSERT_NE(container, nullptr) << path << ": " << GryContainer::GetLastError();
            EXPECT_EQ(container->Array(GryContainerLayout::Root::kParts).count, 1) << path;
        }
    }
}

TEST_F(LevelDataTest, CollisionFileGivesPolygonsBoundsAndBoundLocators) {
    // The file mixes good and odd input: a polygon point without y, a concave polygon, a locator
    // that is no bound, and a right bound whose name lacks the "platform_" prefix and ends in a
    // digit but still has to be recognised.
    WriteTemp("piece.dae.xml", R"(<platform>
  <collision>
    <poly><p x="-10" y="-2"/><p x="0" y="-2"/><p x="0" y="1"/><p x="-10" y="0"/></poly>
    <poly><p x="0" y="-2"/><p x="12" y="-2"/><p x="12"/></poly>
    <poly><p x="20" y="0"/><p x="30" y="0"/><p x="25" y="2"/><p x="30" y="8"/><p x="20" y="8"/></poly>
  </collision>
  <locators>
    <locator name="platform_left_bounds"><translate x="-10" y="0" z="0"/></locator>
    <locator name="pickup_01"><translate x="3" y="4" z="0"/><rotate x="0" y="0" z="90"/></locator>
    <locator name="right_bounds1"><translate x="12" y="0.5" z="1"/></locator>
  </locators>
</platform>)");
    zovtest::LogCapture log;
    PlatformDefinition piece("piece");
    // Before parsing, the left bound is as far right as possible and the right bound as far left,
    // so an unset pair is inverted and cannot pass for a real piece.
    EXPECT_FLOAT_EQ(piece.m_leftBound.x, FLT_MAX);
    EXPECT_FLOAT_EQ(piece.m_rightBound.x, -FLT_MAX);
    ASSERT_TRUE(piece.ParseCollisionFile(NuvFilePath("tmp:piece.dae.xml")));
    ASSERT_EQ(piece.m_polygons.size(), 2u) << "the concave third polygon is skipped";
    EXPECT_EQ(piece.m_rejectedCount, 1);
    // The message counts polygons from 0 in file order, so 2 is the third one. Its point (25, 2)
    // dents the right side inwards, while the outline's other corners turn the opposite way.
    EXPECT_TRUE(log.Contains("tmp:piece.dae.xml: polygon 2 skipped"));
    EXPECT_FLOAT_EQ(piece.m_polygons[1][2].y, 0.0f) << "a missing attribute reads 0";
    EXPECT_FLOAT_EQ(piece.m_polygons[0][0].x, -10.0f);
    // Bounds over every point read (the skipped polygon's too), widened by 5.
    EXPECT_FLOAT_EQ(piece.m_bounds.left, -15.0f);
    // The 35 is the skipped polygon's 30 plus 5; the accepted polygons alone reach 12 and would
    // give 17. The top of 13 likewise comes from its points at y = 8.
    EXPECT_FLOAT_EQ(piece.m_bounds.right, 35.0f);
    EXPECT_FLOAT_EQ(piece.m_bounds.top, 13.0f);
    EXPECT_FLOAT_EQ(piece.m_bounds.bottom, -7.0f);
    EXPECT_FLOAT_EQ(piece.m_leftBound.x, -10.0f);
    // The bound points come from the locators and not from the box, so the right one stays at 12
    // although points reach 30.
    EXPECT_FLOAT_EQ(piece.m_rightBound.x, 12.0f);
    EXPECT_FLOAT_EQ(piece.m_rightBound.y, 0.5f);

    PlatformDefinition missing("missing");
    EXPECT_FALSE(missing.ParseCollisionFile(NuvFilePath("tmp:missing.dae.xml")));
    EXPECT_TRUE(missing.m_polygons.empty());
    // After a failed read the bounds still hold their inverted start values, so a caller has to
    // look at the result before using them.
    EXPECT_FLOAT_EQ(missing.m_bounds.top, -FLT_MAX);
}

// Ids double as array indexes in the tests above, so each definition has to sit at its own id, and
// looking up its name has to lead back to the same id.
TEST(ObjectKinds, IdsNamesAndModels) {
    ASSERT_EQ(GetObjectKindCount(), 21);
    for (int id = 0; id < GetObjectKindCount(); ++id) {
        EXPECT_EQ(GetObjectKindDefinition(id)->id, id);
        EXPECT_EQ(FindObjectKindByName(GetObjectKindDefinition(id)->name), id);
    }
    EXPECT_EQ(GetObjectKindDefinition(21), nullptr);
    EXPECT_EQ(GetObjectKindDefinition(-1), nullptr);
    // The name used in data need not resemble the constant: "obstacle_overhang" is the hanging
    // star.
    EXPECT_EQ(FindObjectKindByName("obstacle_overhang"), kKindHangingStar);
    EXPECT_EQ(FindObjectKindByName("no_such_kind"), -1);
    struct Case {
        int kind, team, world;
        const char* model;
    };
    const Case cases[] = {
        {kKindStar, 0, 1, "prop_star_ice"},         {kKindHangingStar, 1, 2, "prop_star_lava_overhanging"},
        {kKindHoop, 1, 0, "prop_hoop_metal"},       {kKindHoop, 0, 2, "prop_hoop_camp"},
        {kKindGiantLarge, 0, 0, "giant_sky_large"}, {kKindSpawnPoint, 0, 0, ""},
        {kKindBarrier, 1, 1, "prop_barrier_metal"}, {kKindFairy, 1, 1, "prop_fairy"},
    };
    // The expected names show the stars following the world, with 1 for ice and 2 for lava, and
    // the hoop following the team: team 0 in world 2 still gets the camp hoop. A spawn point has
    // no model and gives an empty name.
    for (const Case& c : cases)
        EXPECT_STREQ(GetKindModelName(c.kind, c.team, c.world).c_str(), c.model) << c.kind << " " << c.team;
    const ObjectKindDefinition* crystal = GetObjectKindDefinition(kKindCrystal);
    EXPECT_EQ(crystal->value, 1);
    EXPECT_TRUE(crystal->vacuumable);
    EXPECT_EQ(GetObjectKindDefinition(kKindFairy)->value, 100);
    EXPECT_STREQ(GetObjectKindDefinition(kKindBarrier)->hitAnimation, "smash_anim");
    // The objects made in advance for each kind a section places.
    const std::pair<int, int> pools[] = {
        {kKindStar, 16},        {kKindFairy, 32},     {kKindCrystal, 128},       {kKindGiantSmall, 8},
        {kKindGiantMedium, 8},  {kKindGiantLarge, 8}, {kKindHoop, 16},           {kKindSpawnPoint, 64},
        {kKindHangingStar, 16}, {kKindEruptor, 8},    {kKindPremiumCrystal, 64}, {kKindTutorialHoldToJump, 4},
    };
    for (const auto& [kind, size] : pools)
        EXPECT_EQ(GetObjectKindDefinition(kind)->poolSize, size) << GetObjectKindDefinition(kind)->name;
}

// A section's objects come from the kinds' pools when it is placed and go back
// as they fall behind the view, which is narrower than any section with
// objects: at most two sections hold objects at once. Every kind's pool covers
// its two fullest sections, so no pool of the shipped course runs dry, and the
// pools together fit one chunk of the world's PropComponent pool, so making
// them never grows that pool.
TEST_F(LevelDataTest, ObjectPoolsHoldTheTwoFullestSectionsWithinOneChunk) {
    // Stays 0 if the pool table has no row of that name, which the check after the loop turns into
    // a failure.
    int propChunk = 0;
    for (const QirPoolRow& row : QirGameWorld::GetPoolTable())
        if (std::strcmp(row.poolName, "PropComponent") == 0) propChunk = int(row.nodesPerChunk);
    ASSERT_GT(propChunk, 0);
    LevelSectionTable table;
    ASSERT_TRUE(table.Load(NuvFilePath("fs:levels/level_sections.xml")));
    // One list per kind with one count per section, zeros included. Each list therefore has as
    // many entries as the table has rows, so the two largest can be read below for every kind.
    std::vector<std::vector<int>> counts(kObjectKindCount);
    for (int r = 0; r < table.GetCount(); ++r) {
        const LevelSection& row = *table.Get(r);
        std::vector<int> here(kObjectKindCount, 0);
        for (const SectionObject& object : row.objects) ++here[object.kind];
        if (!row.objects.empty()) {
            // Tests the premise above that sections with objects are long. Sections without any
            // are exempt, such as menu.xml, which is under 5 units long.
            EXPECT_GT(row.endX - row.startX, 100.0f) << row.fileName.c_str();
        }
        for (int kind = 0; kind < kObjectKindCount; ++kind) counts[kind].push_back(here[kind]);
    }
    int total = 0;
    for (int kind = 0; kind < kObjectKindCount; ++kind) {
        std::vector<int>& c = counts[kind];
        // Sorting through reverse iterators puts the largest first: 3, 9, 5 becomes 9, 5, 3, and
        // that kind's pool then has to hold at least 9 + 5 = 14.
        std::sort(c.rbegin(), c.rend());
        const ObjectKindDefinition* definition = GetObjectKindDefinition(kind);
        EXPECT_GE(definition->poolSize, c[0] + c[1]) << definition->name;
        total += definition->poolSize;
    }
    // Enlarging any kind's pool counts against this shared limit, so a larger pool may also need a
    // larger chunk.
    EXPECT_LE(total, propChunk);
}

TEST_F(LevelDataTest, PolygonRulesOfThePhysics) {
    struct Case {
        const char* what;
        std::vector<PlatformPoint> points;
        bool usable;
    };
    // Either winding is accepted. The nine points form a proper convex outline and fail only by
    // their number, as Box2D takes at most eight by default. "Winds twice" turns left at every
    // corner but goes round two full times, so checking the turn direction alone would let it
    // through.
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"nine points",
         {{0, 0}, {2, 0}, {3, 1}, {3.5f, 2}, {3.5f, 3}, {3, 4}, {2, 5}, {0, 5}, {-1, 2}},
         false},
        {"on a line", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {0, 1}}, false},
        {"concave", {{0, 0}, {4, 0}, {1, 1}, {0, 4}}, false},
        {"winds twice", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, -1}, {3, 1}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformDefinition::IsUsablePolygon(c.points), c.usable) << c.what;
}

TEST_F(LevelDataTest, TableRefusesBadFilesNamingRowAndEntry) {
    // The attributes every complete row needs, shared so that each case is wrong in just the one
    // way it is about.
    const std::string head =
        R"(difficulty="1" variant="0" world="-1" start_x="0" start_y="0" end_x="9" end_y="0" start_point_x="0" start_point_y="0" start_point_z="0")";
    struct Case {
        const char* what;
        std::string rows;
        const char* message;
    };
    // Rows and entries are counted from 0 in the messages. Kind 21 is the first id past the valid
    // range, and a repeated file name is refused by the same requirement that rows rise strictly
    // in order.
    const Case cases[] = {
        {"order",
         "<section file=\"b.xml\" group=\"b\" " + head + "/><section file=\"a.xml\" group=\"a\" " + head +
             "/>",
         "row 1 (a.xml): not after the row before it"},
        {"repeat",
         "<section file=\"a.xml\" group=\"a\" " + head + "/><section file=\"a.xml\" group=\"a\" " + head +
             "/>",
         "row 1 (a.xml)"},
        {"piece",
         "<section file=\"a.xml\" group=\"a\" " + head +
             "><platform name=\"platform_01\" x=\"0\" y=\"0\"/><platform name=\"platform_02\" x=\"0\" "
             "y=\"0\"/></section>",
         "row 0 (a.xml): platform 1 names no piece (\"platform_02\")"},
        {"kind",
         "<section file=\"a.xml\" group=\"a\" " + head + "><object kind=\"21\" x=\"0\" y=\"0\"/></section>",
         "row 0 (a.xml): object 0 has no kind id 0..20 (\"21\")"},
        {"field", "<section file=\"a.xml\" group=\"a\"/>", "row 0 (a.xml): no \"difficulty\""},
    };
    for (const Case& c : cases) {
        WriteTemp("sections.xml", "<level_sections>" + c.rows + "</level_sections>");
        LevelSectionTable table;
        WriteTemp("good.xml",
                  "<level_sections><section file=\"z.xml\" group=\"z\" " + head + "/></level_sections>");
        // One good row is loaded first. After the refusal the count has to be 1 still: 0 would
        // mean the old rows were cleared too early, and more would mean part of the bad file was
        // kept.
        ASSERT_TRUE(table.Load(NuvFilePath("tmp:good.xml")));
        // Created after the good load, so only messages from the refused file are searched.
        zovtest::LogCapture log;
        EXPECT_FALSE(table.Load(NuvFilePath("tmp:sections.xml"))) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        EXPECT_EQ(table.GetCount(), 1) << "a refused file leaves the rows as they were";
    }
}
