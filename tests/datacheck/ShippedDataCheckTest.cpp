// The shipped data checked against the code that reads it. The game is
// started in the test's process on the built bundle, so that every window,
// popup, animation library, script, sound bank, string table and setting is
// read by the game's own loaders; the server's pages come from its page
// makers and its router. Each rule of the table below walks what was loaded
// (and the names the sources and scripts give) and reports each fault as
// "rule | file | node or entry | what". A fault may be listed below, with
// its reason: a listed fault that no longer shows is a fault of the list.
//
// ZOV_DATACHECK_REPORT=FILE writes every fault found, listed or not.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "INuvUIAnimationPropertyBinding.h"
#include "NuvAny.h"
#include "NuvDateTime.h"
#include "NuvEVDSContainer.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvLuaInterpreter.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvStreamMemory.h"
#include "NuvStreamMemoryResource.h"
#include "NuvStreamerXML2.h"
#include "NuvObjectResource.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslatorStringTable.h"
#include "NuvTypeRegistry.h"
#include "NuvUIAnimationElementRef.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIAnimationManager.h"
#include "NuvUIEditableTextField.h"
#include "NuvUIImage.h"
#include "NuvUINineGrid.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirGameSettings.h"
#include "QirLinuxSoundEngine.h"
#include "QirMenuLua.h"
#include "QirGoalsResource.h"
#include "QirMicroGoalsResource.h"
#include "QirProxyResource.h"
#include "QirUIAnimationResource.h"
#include "QirUIPopulatorManager.h"
#include "QirUIPopupDefinition.h"
#include "QirUIPopupDefinitionResource.h"
#include "QirWindow.h"
#include "QirWindowResource.h"
#include "QirWindowSystem.h"
#include "NuvStore.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "UnlockableResource.h"
#include "RankBoxPopulator.h"
#include "RanksResource.h"
#include "ZovContentPages.h"
#include "ZovMenuWindowsGame.h"
#include "ZovServer.h"
#include "ZovTestSupport.h"

namespace {

namespace fs = std::filesystem;

// ---- what a rule reports ----------------------------------------------------

struct Fault {
    std::string rule, file, entry, what;
    std::string Line() const { return rule + " | " + file + " | " + entry + " | " + what; }
};

// A fault kept on purpose, matched by rule, file and
// entry.
struct Listed {
    const char* rule;
    const char* file;
    const char* entry;
    const char* reason;
    // Shown only in some states of the run (an inbox message with a link
    // makes the banner touchable): not reported is no fault of the list.
    bool stateDependent = false;
};

// Names a part of the game may look up without the data holding them, and
// nodes the code makes touchable only in some states.
const Listed kAllowed[] = {
    {"handlers and editable fields can be touched", "ui/main_menu.xml", "RootMenuWindow/MainMenu btn_banner",
     "the banner is touchable only while its message carries a link (BannerMessage)", true},
    {"handlers and editable fields can be touched", "ui/results_wish.xml",
     "RootMenuWindow/ResultsWish wish_list/wish_2/enabled/Button",
     "a wish's offer is touchable only while it is live (ResultsWishScreen)"},
    {"handlers and editable fields can be touched", "ui/results_wish.xml",
     "RootMenuWindow/ResultsWish wish_list/wish_3/enabled/Button",
     "a wish's offer is touchable only while it is live (ResultsWishScreen)"},
    {"windows and popup templates exist", "game/social/QirViralityManager.cpp", "none",
     "\"none\" is the virality popup's way of saying no window follows it"},
    {"tags and nodes exist", "game/screens/PopupCurrencyPopulator.cpp", "Icon",
     "the packs' pictures load with the store's set only; over the menu a pack's row shows its name, coins "
     "and price"},
};

// ---- the sources' names -----------------------------------------------------

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// C++ text with its comments blanked (lines kept): names in comments are
// examples, not lookups.
std::string WithoutComments(std::string text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (inString) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                inString = false;
            continue;
        }
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\'')) {
            inString = true;
        } else if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') text[i++] = ' ';
        } else if (text.compare(i, 2, "/*") == 0) {
            for (; i < text.size() && text.compare(i, 2, "*/") != 0; ++i)
                if (text[i] != '\n') text[i] = ' ';
            if (i < text.size()) text[i] = text[i + 1] = ' ';
        }
    }
    return text;
}

// A text file of the source tree with its path below the tree.
struct Source {
    std::string path;
    std::string text;
};

const std::vector<Source>& CodeSources() {
    static const std::vector<Source> sources = [] {
        std::vector<Source> out;
        for (const char* folder :
             {"game", "uiwindows", "framework", "shell", "online", "platform", "uitoolkit"})
            for (const auto& entry : fs::recursive_directory_iterator(zovtest::SourcePath(folder))) {
                const std::string ext = entry.path().extension().string();
                if (ext != ".cpp" && ext != ".h") continue;
                out.push_back({fs::relative(entry.path(), zovtest::SourcePath("")).string(),
                               WithoutComments(ReadFile(entry.path()))});
            }
        std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
        return out;
    }();
    return sources;
}

const std::vector<Source>& ScriptSources() {
    static const std::vector<Source> sources = [] {
        std::vector<Source> out;
        for (const auto& entry : fs::directory_iterator(zovtest::SourcePath("data/scripts")))
            if (entry.path().extension() == ".lua")
                out.push_back({"data/scripts/" + entry.path().filename().string(), ReadFile(entry.path())});
        std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
        return out;
    }();
    return sources;
}

// A name a source gives, with where it gives it.
struct Named {
    std::string name;
    std::string where;  // "file:line"
};

int LineOf(const std::string& text, size_t offset) {
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
}

// Group 1 of every match of the pattern in the sources.
std::vector<Named> Find(const std::vector<Source>& sources, const std::string& pattern) {
    std::vector<Named> out;
    const std::regex re(pattern);
    for (const Source& source : sources)
        for (auto it = std::sregex_iterator(source.text.begin(), source.text.end(), re);
             it != std::sregex_iterator(); ++it)
            out.push_back(
                {(*it)[1].str(), source.path + ":" + std::to_string(LineOf(source.text, it->position()))});
    return out;
}

// ---- what the game loaded ---------------------------------------------------

struct NodeRecord {
    std::string path;  // names from the root, joined by '/'
    std::string name;
    std::string className;
    std::string tag;
    std::string texture;
    std::string text;  // a text node's text as the data gives it (a string id stays an id)
    bool touchable = false;
    bool editable = false;
    std::map<std::string, std::string> properties;  // the text properties the game reads by name
};

struct TreeRecord {
    std::string name;  // the resource (or popup) name
    std::string file;
    std::string root;  // the root node's name
    std::vector<NodeRecord> nodes;
    bool HasPath(const std::string& path) const {
        for (const NodeRecord& n : nodes)
            if (n.path == path ||
                (n.path.size() > path.size() &&
                 n.path.compare(n.path.size() - path.size() - 1, std::string::npos, "/" + path) == 0))
                return true;
        return false;
    }
    const NodeRecord* WithTag(const std::string& tag) const {
        for (const NodeRecord& n : nodes)
            if (n.tag == tag) return &n;
        return nullptr;
    }
};

struct ElementRecord {
    std::string name;  // "path,attribute,component"
    bool isPath = false;
    std::string fault;  // why it drives nothing; empty when it binds
};

struct AnimationRecord {
    std::string name, file;
    std::vector<ElementRecord> elements;
    std::set<std::string> eventTypes;
};

struct Shipped {
    std::map<std::string, TreeRecord> windows;          // by resource name
    std::map<std::string, TreeRecord> popups;           // by popup name
    std::map<std::string, TreeRecord> templates;        // the trees lists and popups clone, by resource name
    std::map<std::string, std::string> popupTemplates;  // popup -> template
    std::map<std::string, std::vector<std::string>> popupTexts;  // popup -> its title, texts and buttons
    std::map<std::string, AnimationRecord> animations;
    std::set<std::string> textures;
    std::set<std::string> menuTextures;  // those loaded while the main menu shows
    // A picture the data names -> the files naming it ("file entry").
    std::map<std::string, std::set<std::string>> dataPictures;
    // A picture the rank-up shows for an unlock -> the unlocks naming it.
    std::map<std::string, std::set<std::string>> unlockPictures;
    std::set<std::string> scriptFunctions;  // of the handler and script names asked
    std::set<std::string> populators;       // of the names the trees' "populated_by" give, those registered
    std::map<std::string, std::string> soundEvents;  // event path -> fault ("" when it plays)
    std::map<std::string, bool> settings;            // setting name -> found
    // language -> key -> (table, text) of every table that holds it
    std::map<std::string, std::map<std::string, std::vector<std::pair<std::string, std::string>>>>
        stringTexts;
    // The progression tables as the game read them.
    struct MicroGoal {
        int id = 0;
        std::string goalId, type, typeModifier;  // the goal's type and modifier ("" without a goal)
        int minRank = -1, exclusiveRank = -1;
    };
    std::vector<MicroGoal> microGoals;  // the enabled ones
    struct Product {
        std::string id, type, prerequisite;
        bool ownedAtStart = false;  // its first payload unlock is unlocked by default
    };
    std::vector<Product> products;
    // An unlock id of the unlockables or the rank table -> the first rank
    // index that holds it (0: unlocked by default; a rank's unlocks are given
    // as it is left); -1 when no rank gives it.
    std::map<std::string, int> unlockHeldFrom;
    struct NamedUnlock {
        std::string unlock, text, productId, productName;  // the unlock's text id and its product's
    };
    std::vector<NamedUnlock> productUnlocks;  // the boosts' and parts' unlocks, with their products
    std::set<std::string> phasesSeen;
    std::vector<std::string> problems;  // what kept the gathering from its work
};

// The handler properties the window system and the toolkit call.
const char* const kHandlerProperties[] = {"onclick",
                                          "ontouchdown",
                                          "ontouchup",
                                          "onvaluechanged",
                                          "onselectionchanged",
                                          "onback",
                                          "onwindowenter",
                                          "onwindowexit",
                                          "onwindowopened",
                                          "onsystemevent",
                                          "ontimeout",
                                          "onanimationend",
                                          "onanimationevent",
                                          "onanimationloop",
                                          "oncreate",
                                          "onmouseclick",
                                          "ontransitionoffscreen",
                                          "ontransitiononscreen",
                                          "onforegroundqueuecomplete",
                                          "onfocus",
                                          "onaction",
                                          "onunlockstatechanged"};
// Other text properties that name things in the data.
const char* const kNamingProperties[] = {"focus_animation", "focus_lost_animation", "populated_by",
                                         "template_resource"};

// Every loaded window and popup.
template <class Visit>
void EachTree(const Shipped& s, Visit visit) {
    for (const auto& [name, tree] : s.windows) visit(tree);
    for (const auto& [name, tree] : s.popups) visit(tree);
    for (const auto& [name, tree] : s.templates) visit(tree);
}

std::string TextProperty(const NuvUINode* node, const char* name) {
    const NuvAny* value = node->GetProperty(name);
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? text->c_str() : "";
}

void RecordTree(NuvUINode* node, const std::string& parent, TreeRecord& tree) {
    if (!node) return;
    NodeRecord record;
    record.name = node->GetNodeName().c_str();
    record.path = parent.empty() ? record.name : parent + "/" + record.name;
    record.className = node->GetClassName();
    record.tag = node->GetTag().c_str();
    record.touchable = node->IsTouchable();
    record.editable = NuvCast<NuvUIEditableTextField>(node) != nullptr;
    if (auto* text = NuvCast<NuvUITextInterface>(node)) record.text = text->GetText().c_str();
    if (auto* image = NuvCast<NuvUIImage>(node)) record.texture = image->GetTextureResourceName().c_str();
    if (auto* grid = NuvCast<NuvUINineGrid>(node)) record.texture = grid->GetTextureResourceName().c_str();
    for (const char* name : kHandlerProperties)
        if (const std::string text = TextProperty(node, name); !text.empty()) record.properties[name] = text;
    for (const char* name : kNamingProperties)
        if (const std::string text = TextProperty(node, name); !text.empty()) record.properties[name] = text;
    // Paths are below the root: the root itself is the empty path.
    const std::string below = parent.empty() && tree.nodes.empty() ? "" : record.path;
    record.path = below;
    tree.nodes.push_back(record);
    for (NuvUINode* child : node->GetChildren()) RecordTree(child, below, tree);
}

std::string FileOf(const NuvFilePath& path) {
    return std::string(path.GetDirectory()) + path.GetFileName();
}

class DataCheckGame : public zovtest::MenuWindowsGame {
public:
    Shipped shipped;
    std::vector<std::string> soundEventsAsked;
    std::vector<std::string> settingsAsked;
    std::vector<std::string> functionsAsked;

    // The names the sources ask, read before the game starts.
    void Prepare();

    void Tick() override {
        QirApplication::Tick();
        if (!m_prepared) {
            Prepare();
            m_prepared = true;
        }
        if (m_done || !m_windowSystem || !m_flowControlManager) return;
        NuvFlowNode* active = m_flowControlManager->GetActiveNode();
        const std::string name = active ? active->GetName().c_str() : "";
        // The splash's windows are gone by the main menu: read while they show.
        if (m_step == 0 && !shipped.phasesSeen.count("splash") &&
            QirWindowSystem::FindWindow("RootMenuWindow/SplashScreen"))
            Gather("splash");
        if (m_step == 0 && InMainFlow() && MenuShows() && ++m_frames > 10) {
            Gather("main");
            GatherPopups();
            GatherSounds();
            GatherSettings();
            GatherFunctions();
            GatherStrings();
            m_menuLua->RunString("ZovMenuStore(nil, nil)");
            m_step = 1;
            m_frames = 0;
        } else if (m_step == 1 && name != "StoreFlowNode") {
            CloseInterstitialOnTheWay();
        } else if (m_step == 1 && name == "StoreFlowNode" && ++m_frames > 10) {
            Gather("store");
            GatherFunctions();
            GatherProductPictures();
            GatherProgression();
            m_done = true;
            Quit();
        }
    }

private:
    // Every resource of the loaded sets, the sets within sets walked too.
    void Gather(const char* phase) {
        shipped.phasesSeen.insert(phase);
        m_phase = phase;
        Walk(NuvResourceSet::GetGlobal(), 0);
        // The libraries once every window is known: their attributes' types
        // are read from the windows' nodes.
        for (QirUIAnimationResource* library : m_libraries) RecordLibrary(library);
        m_libraries.clear();
    }

    void Walk(NuvResourceSet* set, int depth) {
        if (!set || depth > 8) return;
        for (int i = 0; i < set->GetMaxSize(); ++i) {
            NuvResourceBase* resource = set->GetResourceByIndex(i);
            if (!resource) continue;
            if (auto* inner = NuvCast<NuvResourceSet>(resource)) Walk(inner, depth + 1);
            if (auto* holder = NuvCast<NuvResourceSetResource>(resource))
                Walk(holder->GetResourceSet(), depth + 1);
            if (auto* proxy = NuvCast<QirProxyResource>(resource)) Record(proxy->GetSelected());
            Record(resource);
        }
    }

    void Record(NuvResourceBase* resource) {
        if (!resource || !resource->IsLoaded()) return;
        if (auto* window = NuvCast<QirWindowResource>(resource)) {
            QirWindow* w = window->GetWindow();
            if (!w || !w->GetRootNode() || shipped.windows.count(resource->GetName())) return;
            TreeRecord& tree = shipped.windows[resource->GetName()];
            tree.name = resource->GetName();
            tree.file = FileOf(window->GetPath());
            tree.root = w->GetRootNode()->GetNodeName().c_str();
            RecordTree(w->GetRootNode(), "", tree);
        } else if (auto* animations = NuvCast<QirUIAnimationResource>(resource)) {
            m_libraries.push_back(animations);
        } else if (auto* popups = NuvCast<QirUIPopupDefinitionResource>(resource)) {
            for (uint32_t i = 0; i < popups->GetDefinitionCount(); ++i) {
                const QirUIPopupRecord& record = popups->GetDefinitions()[i];
                shipped.popupTemplates[record.GetName()] = record.GetTemplate() ? record.GetTemplate() : "";
                std::vector<std::string>& texts = shipped.popupTexts[record.GetName()];
                for (const char* text : {record.GetTitle(), record.GetMainText(), record.GetHelpText()})
                    if (text) texts.push_back(text);
                for (uint32_t b = 0; b < record.m_buttonCount; ++b)
                    if (const char* label = record.GetButtons()[b].GetText()) texts.push_back(label);
            }
        } else if (auto* memory = NuvCast<NuvStreamMemoryResource>(resource)) {
            // A tree a list or a popup clones, read as the popups read theirs.
            NuvStreamMemory* stream = memory->GetStream();
            if (!stream || shipped.templates.count(resource->GetName())) return;
            NuvObject* object = nullptr;
            {
                NuvStreamerXML2 reader(2, m_windowSystem->GetTypeRegistry(), nullptr, false);
                object = reader.ReadObject(stream, 2, nullptr);
            }
            stream->Seek(0, 0);
            if (auto* node = NuvCast<NuvUINode>(object))
                RecordTemplate(resource->GetName(), memory->GetPath(), node);
            delete object;
        } else if (auto* unlockables = NuvCast<UnlockableResource>(resource)) {
            m_unlockables = unlockables;
        } else if (auto* objects = NuvCast<NuvObjectResource>(resource)) {
            if (auto* node = NuvCast<NuvUINode>(objects->GetObject()))
                if (!shipped.templates.count(resource->GetName()))
                    RecordTemplate(resource->GetName(), objects->GetPath(), node);
        } else if (std::string(resource->GetClassName()).find("Texture") != std::string::npos) {
            shipped.textures.insert(resource->GetName());
            if (m_phase == "main") shipped.menuTextures.insert(resource->GetName());
        }
    }

    void RecordTemplate(const char* name, const NuvFilePath& path, NuvUINode* node) {
        TreeRecord& tree = shipped.templates[name];
        tree.name = name;
        tree.file = FileOf(path);
        tree.root = node->GetNodeName().c_str();
        RecordTree(node, "", tree);
    }

    // Each graph and path bound as a playing animation binds it: the
    // attribute's type (on a node of the windows that has it) picks the
    // binding, which takes the element or not.
    void RecordLibrary(QirUIAnimationResource* resource) {
        NuvUIAnimationLibrary* library = resource->GetLibrary();
        NuvUIAnimationManager* manager = m_windowSystem->GetAnimationManager();
        if (!library || !manager) return;
        for (NuvEVDSContainer* container : library->GetAnimations()) {
            if (!container || shipped.animations.count(container->GetName())) continue;
            AnimationRecord& record = shipped.animations[container->GetName()];
            record.name = container->GetName();
            record.file = FileOf(resource->GetPath());
            for (const NuvEVDSEvent& event : container->GetEvents())
                record.eventTypes.insert(event.GetEventType().c_str());
            for (const NuvEVDSGraph& graph : container->GetGraphs())
                record.elements.push_back(Bind(manager, graph.m_Name.c_str(), false));
            for (const NuvEVDSPath& path : container->GetPaths())
                record.elements.push_back(Bind(manager, path.m_Name.c_str(), true));
        }
    }

    ElementRecord Bind(NuvUIAnimationManager* manager, const std::string& name, bool isPath) {
        ElementRecord record{name, isPath, ""};
        std::vector<std::string> parts;
        std::stringstream in(name);
        for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
        if (!name.empty() && name.back() == ',') parts.push_back("");
        if (parts.size() < 2 || parts[1].empty()) {
            record.fault = "names no attribute";
            return record;
        }
        const char* type = AttributeType(parts[1]);
        if (!type) {
            record.fault = "no node of the windows has the attribute '" + parts[1] + "'";
            return record;
        }
        INuvUIAnimationPropertyBinding* binding = manager->CreateBinding(type, -1);
        if (!binding) {
            record.fault = std::string("no binding writes '") + type + "' attributes";
            return record;
        }
        const bool binds = isPath ? binding->BindPath(NuvUIAnimationElementRef())
                                  : binding->BindGraph(NuvUIAnimationElementRef(),
                                                       NuvString(parts.size() > 2 ? parts[2].c_str() : ""));
        delete binding;
        if (!binds)
            record.fault = isPath ? std::string("a path cannot drive the ") + type + " '" + parts[1] + "'"
                                  : std::string("the ") + type + " '" + parts[1] + "' has no component '" +
                                        (parts.size() > 2 ? parts[2] : "") + "'";
        return record;
    }

    // The type name of an attribute, from the first node class of the loaded
    // windows that has it.
    const char* AttributeType(const std::string& attribute) {
        for (const auto& [name, tree] : shipped.windows) {
            (void)tree;
            QirWindow* window = QirWindowSystem::FindWindow(name.c_str());
            if (const char* type = window ? TypeBelow(window->GetRootNode(), attribute) : nullptr)
                return type;
        }
        return nullptr;
    }

    const char* TypeBelow(NuvUINode* node, const std::string& attribute) {
        if (!node) return nullptr;
        if (const char* type = NuvReflectedAttributeRef(m_typeRegistry, node).GetTypeName(attribute.c_str()))
            return type;
        for (NuvUINode* child : node->GetChildren())
            if (const char* type = TypeBelow(child, attribute)) return type;
        return nullptr;
    }

    // Each popup the definitions hold, launched as the game launches it.
    void GatherPopups() {
        for (const auto& [name, templ] : shipped.popupTemplates) {
            (void)templ;
            NuvUINode* popup = m_windowSystem->LaunchPopUp(name.c_str());
            if (!popup) {
                shipped.problems.push_back("popup " + name + " did not launch");
                continue;
            }
            TreeRecord& tree = shipped.popups[name];
            tree.name = name;
            tree.file = "ui/popups.pdef";
            tree.root = popup->GetNodeName().c_str();
            RecordTree(popup, "", tree);
            m_windowSystem->DismissPopUp(name.c_str());
            m_windowSystem->LateUpdate();
        }
    }

    // Each event asked of the sound engine as the game plays it (the voice it
    // reserves is given back at once).
    void GatherSounds() {
        QirAudio* audio = QirAudio::Get();
        QirLinuxSoundEngine* engine = audio ? audio->GetEngine() : nullptr;
        if (!engine) {
            shipped.problems.push_back("no sound engine");
            return;
        }
        for (const std::string& path : soundEventsAsked) {
            QirSoundEvent event = nullptr;
            const int result = engine->GetEvent(path.c_str(), QIR_SOUND_EVENT_DONTLOAD, &event);
            if (event) engine->StopEvent(event, true);
            shipped.soundEvents[path] =
                result == QIR_SOUND_ERR_EVENT_NOT_FOUND || result == QIR_SOUND_ERR_SAMPLE_NOT_FOUND ||
                        result == QIR_SOUND_ERR_GROUP_NOT_FOUND || result == QIR_SOUND_ERR_INVALID_PARAM
                    ? QirSoundErrorString(result)
                    : "";
        }
    }

    // The pictures the store's product list names, as the store read it.
    void GatherProductPictures() {
        // An unlock's picture as the rank-up shows it (a part's or a boost's
        // is its product's).
        for (int i = 0; m_unlockables && i < m_unlockables->GetCount(); ++i)
            if (const UnlockableDefinition* entry = m_unlockables->GetEntry(i))
                if (const NuvString picture = GetUnlockImage(*entry); !picture.empty()) {
                    shipped.dataPictures[picture.c_str()].insert("progression/unlockables.xml " +
                                                                 std::string(entry->unlockId.c_str()));
                    shipped.unlockPictures[picture.c_str()].insert(entry->unlockId.c_str());
                }
        QirStoreManager* store = QirStoreManager::Get();
        NuvStore* products = store ? store->GetStore() : nullptr;
        if (!products || products->GetProductCount() == 0) {
            shipped.problems.push_back("no store products");
            return;
        }
        for (int i = 0; i < products->GetProductCount(); ++i)
            if (auto* product = NuvCast<QirStoreProduct>(products->GetProductAt(i)))
                if (!product->m_imageResourceName.empty())
                    shipped.dataPictures[product->m_imageResourceName.c_str()].insert(
                        "definitions/product_catalogue.json " + std::string(product->m_productId.c_str()));
    }

    // The micro-goals with their goals, the products with what they need,
    // and from which rank each unlock is held.
    void GatherProgression() {
        auto* microGoals = NuvCast<QirMicroGoalsResource>(NuvResourceSet::FindGlobal("microgoals"));
        auto* goals = NuvCast<QirGoalsResource>(NuvResourceSet::FindGlobal("goals"));
        auto* ranks = NuvCast<RanksResource>(NuvResourceSet::FindGlobal("ranks"));
        QirStoreManager* store = QirStoreManager::Get();
        NuvStore* products = store ? store->GetStore() : nullptr;
        if (!microGoals || !goals || !ranks || !m_unlockables || !products) {
            shipped.problems.push_back("the progression tables or the store's products are not loaded");
            return;
        }
        for (int i = 0; i < microGoals->GetCount(); ++i) {
            const MicroGoalDefinition* m = microGoals->GetDefinition(i);
            if (!m->enabled) continue;
            Shipped::MicroGoal goal;
            goal.id = m->id;
            goal.goalId = m->goalId.c_str();
            goal.minRank = m->minRank;
            goal.exclusiveRank = m->exclusiveRank;
            if (const GoalDefinition* g = goals->FindDefinition(m->goalId)) {
                goal.type = g->type.c_str();
                goal.typeModifier = g->typeModifier.c_str();
            }
            shipped.microGoals.push_back(goal);
        }
        for (int i = ranks->GetCount() - 1; i >= 0; --i)
            for (const NuvString& unlock : ranks->GetRank(i)->unlocks)
                if (!unlock.empty()) shipped.unlockHeldFrom[unlock.c_str()] = i + 1;
        for (int i = 0; i < m_unlockables->GetCount(); ++i) {
            const UnlockableDefinition* entry = m_unlockables->GetEntry(i);
            const std::string id = entry->unlockId.c_str();
            if (entry->unlockedByDefault)
                shipped.unlockHeldFrom[id] = 0;
            else if (!shipped.unlockHeldFrom.count(id))
                shipped.unlockHeldFrom[id] = -1;
            if (entry->type != "Boost" && entry->type != "CustomisationUnlock") continue;
            if (const QirStoreProduct* product = store->FindProductByUnlockPrerequisite(entry->unlockId))
                shipped.productUnlocks.push_back({id, entry->unlockString.c_str(),
                                                  product->m_productId.c_str(),
                                                  product->m_nameString.c_str()});
        }
        for (int i = 0; i < products->GetProductCount(); ++i)
            if (auto* product = NuvCast<QirStoreProduct>(products->GetProductAt(i))) {
                const UnlockableDefinition* payload = m_unlockables->FindEntry(product->m_payloadUnlock[0]);
                shipped.products.push_back({product->m_productId.c_str(), product->m_type.c_str(),
                                            product->m_unlockPrerequisite.c_str(),
                                            payload && payload->unlockedByDefault});
            }
    }

    void GatherSettings() {
        QirGameSettings* settings = QirGameSettings::Get();
        if (!settings || settings->GetSettingCount() == 0) {
            shipped.problems.push_back("no game settings");
            return;
        }
        for (const std::string& name : settingsAsked)
            shipped.settings[name] = settings->FindSetting(name.c_str());
    }

    // The script functions asked, as the menu scripts' host holds them
    // ("a.b" is the member b of the global table a).
    void GatherFunctions() {
        // The handlers the loaded trees name, besides the scripts' own.
        std::set<std::string> asked(functionsAsked.begin(), functionsAsked.end());
        EachTree(shipped, [&](const TreeRecord& tree) {
            for (const NodeRecord& node : tree.nodes)
                for (const auto& [property, value] : node.properties) {
                    if (property.rfind("on", 0) != 0) continue;
                    std::stringstream in(value);
                    for (std::string function; std::getline(in, function, ';');) asked.insert(function);
                }
        });
        QirUIPopulatorManager* populators = m_windowSystem->GetPopulatorManager();
        EachTree(shipped, [&](const TreeRecord& tree) {
            for (const NodeRecord& node : tree.nodes)
                if (auto it = node.properties.find("populated_by"); it != node.properties.end())
                    if (populators && populators->FindPopulator(NuvString(it->second.c_str())))
                        shipped.populators.insert(it->second);
        });
        lua_State* L = m_menuLua->GetInterpreter()->GetState();
        for (const std::string& name : asked) {
            std::stringstream in(name);
            std::string part;
            std::getline(in, part, '.');
            lua_getglobal(L, part.c_str());
            int pushed = 1;
            while (std::getline(in, part, '.')) {
                if (!lua_istable(L, -1)) break;
                lua_getfield(L, -1, part.c_str());
                ++pushed;
            }
            if (lua_isfunction(L, -1) || NuvLuaTypeDatabase::FindFunction(name.c_str()))
                shipped.scriptFunctions.insert(name);
            lua_pop(L, pushed);
        }
    }

    // Every packed string table of the bundle, each read by the translator
    // on its own: a key answers in a language only from that language's tables.
    void GatherStrings() {
        const std::regex table(R"(^(?:(\w+)_)?(en|fr|de)\.strtab$)");
        for (const auto& entry : fs::directory_iterator(std::string(zovtest::BundleDir()) + "/strings")) {
            const std::string file = entry.path().filename().string();
            std::smatch m;
            if (!std::regex_match(file, m, table)) continue;
            NuvTranslatorStringTable translator;
            if (!translator.Load(0, ("fs:strings/" + file).c_str())) {
                shipped.problems.push_back("string table " + file + " did not load");
                continue;
            }
            const std::string language = m[2];
            // The source rows name the keys; the translator answers them.
            std::istringstream rows(ReadFile(zovtest::SourcePath(("data/strings/" + file + ".txt").c_str())));
            const std::regex row("^([A-Z0-9_]+) = .*$");
            for (std::string line; std::getline(rows, line);) {
                std::smatch r;
                if (!std::regex_match(line, r, row)) continue;
                NuvString text;
                if (!translator.Translate(NuvString(r[1].str().c_str()), text)) continue;
                shipped.stringTexts[language][r[1].str()].emplace_back("strings/" + file, text.c_str());
            }
        }
    }

    int m_step = 0;
    int m_frames = 0;
    bool m_done = false;
    bool m_prepared = false;
    std::string m_phase;
    std::vector<QirUIAnimationResource*> m_libraries;
    UnlockableResource* m_unlockables = nullptr;
};

// ---- the rules --------------------------------------------------------------

using Faults = std::vector<Fault>;

// A loaded window or popup, by a name the code gives: a resource name
// ("RootMenuWindow/GameWindow") or a window's own name under any root.
const TreeRecord* FindWindow(const Shipped& s, const std::string& name) {
    if (auto it = s.windows.find(name); it != s.windows.end()) return &it->second;
    if (name.find('/') != std::string::npos) return nullptr;
    for (const auto& [resource, tree] : s.windows)
        if (resource.size() > name.size() &&
            resource.compare(resource.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
            return &tree;
    return nullptr;
}

bool AnyTreeHasTag(const Shipped& s, const std::string& tag) {
    bool found = false;
    EachTree(s, [&](const TreeRecord& tree) { found = found || tree.WithTag(tag); });
    return found;
}

bool AnyTreeHasPath(const Shipped& s, const std::string& path) {
    bool found = false;
    EachTree(s, [&](const TreeRecord& tree) { found = found || tree.HasPath(path); });
    return found;
}

// Every graph and path of every animation drives its node's attribute.
void AnimationsBind(const Shipped& s, Faults& out) {
    for (const auto& [name, animation] : s.animations)
        for (const ElementRecord& element : animation.elements)
            if (!element.fault.empty())
                out.push_back(
                    {"animation element binds", animation.file, name + " " + element.name, element.fault});
}

// The body of the C++ function around offset (from the line of its
// signature to offset).
std::string EnclosingBody(const std::string& text, size_t offset) {
    size_t start = offset;
    for (;;) {
        const size_t line = text.rfind("\n", start == 0 ? 0 : start - 1);
        if (line == std::string::npos) return text.substr(0, offset);
        // A definition starts at the left margin and is not a comment or brace.
        const char c = line + 1 < text.size() ? text[line + 1] : ' ';
        if (c != ' ' && c != '}' && c != '/' && c != '#' && c != '\n' && c != '{')
            return text.substr(line, offset - line);
        if (line == 0) return text.substr(0, offset);
        start = line;
    }
}

// The texts an animation name given in a source may be: a literal, a
// constant of that file, or the literals a function of that file returns.
std::vector<std::string> ResolveName(const Source& source, const std::string& expression) {
    std::smatch m;
    if (std::regex_match(expression, m, std::regex(R"re(\s*"(\w+)"\s*)re"))) return {m[1]};
    if (std::regex_match(expression, m, std::regex(R"(\s*(k\w+)\s*)"))) {
        std::smatch d;
        if (std::regex_search(source.text, d, std::regex(m[1].str() + R"re(\s*=\s*"(\w+)")re")))
            return {d[1]};
        return {};
    }
    if (std::regex_match(expression, m, std::regex(R"(\s*(\w+)\(.*\)\s*)"))) {
        std::smatch d;
        if (!std::regex_search(source.text, d,
                               std::regex(R"(\n[^\n]*\b)" + m[1].str() + R"(\([^)]*\)\s*\{)")))
            return {};
        const size_t open = size_t(d.position()) + size_t(d.length());
        const size_t close = source.text.find("\n}", open);
        const std::string body = source.text.substr(open, close - open);
        std::vector<std::string> names;
        const std::regex literal(R"re("(\w+)")re");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), literal); it != std::sregex_iterator();
             ++it)
            if ((*it)[1].str().find('_') != std::string::npos) names.push_back((*it)[1]);
        return names;
    }
    return {};
}

// A place that plays an animation backwards.
struct Backwards {
    std::string animation;
    std::string where;
    bool stoppedFirst = false;  // the place stops the node's animations before it plays
};

std::vector<Backwards> BackwardsPlays(const Shipped& s) {
    std::vector<Backwards> out;
    // The code: the menu's animation helper and the manager with forwards false.
    const std::regex call(R"((?:RunMenuAnimation|PlayAnimation)\(([^;]*?),\s*([^,;]+?),\s*false\))");
    for (const Source& source : CodeSources()) {
        if (source.path.rfind("uitoolkit/", 0) == 0) continue;
        for (auto it = std::sregex_iterator(source.text.begin(), source.text.end(), call);
             it != std::sregex_iterator(); ++it) {
            const std::string where =
                source.path + ":" + std::to_string(LineOf(source.text, size_t(it->position())));
            const std::string body = EnclosingBody(source.text, size_t(it->position()));
            const bool stopped = std::regex_search(body, std::regex(R"(Stop(?:Menu|All)?Animations\w*\()"));
            for (const std::string& name : ResolveName(source, (*it)[2]))
                out.push_back({name, where, stopped});
        }
        for (const Named& n : Find({source}, R"re(AddAnimationStep\("(\w+)",[^,]+,\s*true)re"))
            out.push_back({n.name, n.where, false});
    }
    // The scripts.
    for (const Named& n :
         Find(ScriptSources(), R"re(UIFXNodeRunNamedAnimationReversed\([^,]+,\s*"(\w+)"\))re"))
        out.push_back({n.name, n.where, false});
    for (const Named& n :
         Find(ScriptSources(), R"re(UIFXNodeSetAnimationReverseOn\([^,]+,\s*"(\w+)",\s*true\))re"))
        out.push_back({n.name, n.where, false});
    // The data: a focus animation whose lost animation is "reversed".
    EachTree(s, [&](const TreeRecord& tree) {
        for (const NodeRecord& node : tree.nodes) {
            auto lost = node.properties.find("focus_lost_animation");
            auto focus = node.properties.find("focus_animation");
            if (lost != node.properties.end() && lost->second == "reversed" && focus != node.properties.end())
                out.push_back({focus->second, tree.file + " " + node.path, false});
        }
    });
    return out;
}

// An animation played backwards ends at its "begin" event; one without it
// plays until stopped, so its place must stop it before it plays again.
void BackwardsAnimationsFinish(const Shipped& s, Faults& out) {
    for (const Backwards& play : BackwardsPlays(s)) {
        auto it = s.animations.find(play.animation);
        if (it == s.animations.end()) continue;  // a missing animation is the names rule's
        if (it->second.eventTypes.count("begin") || play.stoppedFirst) continue;
        out.push_back(
            {"backwards animation finishes", it->second.file, play.animation,
             "played backwards at " + play.where + " with no \"begin\" event, and not stopped there"});
    }
}

// A node that runs script handlers on a touch can be touched, and so can an
// editable text field.
void HandlersCanBeTouched(const Shipped& s, Faults& out) {
    EachTree(s, [&](const TreeRecord& tree) {
        for (const NodeRecord& node : tree.nodes) {
            if (node.touchable) continue;
            for (const char* touch : {"onclick", "ontouchdown", "ontouchup", "onvaluechanged"})
                if (node.properties.count(touch))
                    out.push_back({"handler node touchable", tree.file, tree.name + " " + node.path,
                                   std::string("has \"") + touch + "\" but is not touchable"});
            if (node.editable)
                out.push_back({"editable field touchable", tree.file, tree.name + " " + node.path,
                               "an editable text field that is not touchable"});
        }
    });
}

// Each handler a node names is a function of the menu scripts, and each
// game function the scripts call is registered by the code.
void HandlersAndScriptFunctionsExist(const Shipped& s, Faults& out) {
    EachTree(s, [&](const TreeRecord& tree) {
        for (const NodeRecord& node : tree.nodes)
            for (const auto& [property, value] : node.properties) {
                if (property.rfind("on", 0) != 0) continue;
                std::stringstream in(value);
                for (std::string function; std::getline(in, function, ';');)
                    if (!function.empty() && !s.scriptFunctions.count(function))
                        out.push_back({"handler function exists", tree.file, tree.name + " " + node.path,
                                       property + " names " + function + ", which no script defines"});
            }
    });
    std::string sources;
    for (const Source& source : CodeSources()) sources += source.text;
    for (const Named& n : Find(ScriptSources(), R"(\b((?:GA|IG|UI|FMOD)[A-Z]\w*)\s*\()"))
        if (sources.find("\"" + n.name + "\"") == std::string::npos)
            out.push_back({"script function registered", n.where, n.name, "no code registers it"});
}

std::vector<Named> WindowNamesAsked() {
    std::vector<Named> names = Find(
        CodeSources(),
        R"re((?:OpenWindow|IsCurrentWindow|IsForegroundWindow|CloseForegroundWindow|SetCurrentMenuWindow|FindWindow|FindWindowOrWarn|Set(?:Current|Foreground|Notification)WindowByName|ShowNotificationWindow|SetPopupNextWindow)\("([\w/]+)")re");
    for (const Named& n : Find(ScriptSources(), R"re(UI\w*Window\w*\("([\w/]+)"\))re")) names.push_back(n);
    return names;
}

void WindowsExist(const Shipped& s, Faults& out) {
    for (const Named& n : WindowNamesAsked())
        if (n.name.back() != '_' && !FindWindow(s, n.name) && !s.popupTemplates.count(n.name) &&
            !s.templates.count(n.name))
            out.push_back({"window exists", n.where, n.name, "no loaded window has that name"});
    for (const auto& [popup, templ] : s.popupTemplates)
        if (!templ.empty() && !FindWindow(s, templ) && !s.templates.count(templ))
            out.push_back({"popup template exists", "ui/popups.pdef", popup,
                           "its template " + templ + " is no window"});
}

// Lookups that name a window of their own: the node, tag or root the code
// asks of that window, the source that asks it (which must still give the
// name, so that the row follows the code).
struct WindowLookup {
    const char* source;
    const char* window;  // a window's own name (its resource's last part)
    const char* kind;    // "root", "tag", "tag/child" or "path"
    const char* name;    // a tag, root name or path; "tag/child" is "Tag>child path"
};

const WindowLookup kWindowLookups[] = {
    // A reward closed on these windows restarts the game.
    {"shell/QirApplicationLifecycle.cpp", "ResultsGoals", "root", "ResultsGoals"},
    {"shell/QirApplicationLifecycle.cpp", "MainMenu", "path", "ResultsCommunity"},
    // A share under way holds the results' buttons.
    {"game/social/QirSocialShareScore.cpp", "ResultsWish", "tag/child", "ContinueButton>Button"},
    {"game/social/QirSocialShareScore.cpp", "ResultsWish", "tag/child", "TwitterButton>ButtonTwitter"},
    {"game/social/QirSocialShareScore.cpp", "ResultsWish", "tag/child", "FacebookButton>ButtonFacebook"},
    // The rank-up's unlocks.
    {"game/screens/RankBoxPopulator.cpp", "PopupRankUp", "tag", "item_icon"},
    {"game/screens/RankBoxPopulator.cpp", "PopupRankUp", "tag", "item_type_text"},
    {"game/screens/RankBoxPopulator.cpp", "PopupRankUp", "tag", "item_name_text"},
    {"game/screens/RankBoxPopulator.cpp", "PopupRankUp", "tag", "item_background"},
};

// Each tag an unlock box of the rank-up popup must hold, per box.
const char* const kRankUpBoxes[] = {"unlock_1", "unlock_2"};

void WindowLookupsExist(const Shipped& s, Faults& out) {
    for (const WindowLookup& lookup : kWindowLookups) {
        const std::string key = std::string(lookup.name).substr(0, std::string(lookup.name).find('>'));
        const std::string source = ReadFile(zovtest::SourcePath(lookup.source));
        if (source.find("\"" + key + "\"") == std::string::npos) {
            out.push_back(
                {"window lookup", lookup.source, key, "the code no longer names it: the row is stale"});
            continue;
        }
        const TreeRecord* tree = FindWindow(s, lookup.window);
        const std::string entry = std::string(lookup.window) + " " + lookup.name;
        if (!tree) {
            out.push_back(
                {"window lookup", lookup.source, entry, "no loaded window " + std::string(lookup.window)});
            continue;
        }
        const std::string kind = lookup.kind;
        if (kind == "root" && tree->root != lookup.name) {
            out.push_back({"window root name", tree->file, entry,
                           std::string("the root is \"") + tree->root + "\"; " + lookup.source +
                               " compares \"" + lookup.name + "\""});
        } else if (kind == "path" && !tree->HasPath(lookup.name)) {
            out.push_back(
                {"window node exists", tree->file, entry, std::string("asked by ") + lookup.source});
        } else if (kind == "tag" && std::string(lookup.window) == "PopupRankUp") {
            for (const char* box : kRankUpBoxes) {
                bool found = false;
                for (const NodeRecord& node : tree->nodes)
                    found = found || (node.tag == lookup.name &&
                                      (node.path.rfind(std::string("frame/") + box + "/", 0) == 0));
                if (!found)
                    out.push_back({"window tag exists", tree->file, entry + " in " + box,
                                   std::string("no node tagged \"") + lookup.name + "\" (asked by " +
                                       lookup.source + ")"});
            }
        } else if (kind == "tag" && !tree->WithTag(lookup.name)) {
            out.push_back({"window tag exists", tree->file, entry, std::string("asked by ") + lookup.source});
        } else if (kind == "tag/child") {
            const std::string name = lookup.name;
            const std::string tag = name.substr(0, name.find('>'));
            const std::string child = name.substr(name.find('>') + 1);
            const NodeRecord* tagged = tree->WithTag(tag);
            if (!tagged)
                out.push_back({"window tag exists", tree->file, std::string(lookup.window) + " " + tag,
                               "no node tagged \"" + tag + "\" (asked by " + lookup.source + ")"});
            else if (!tree->HasPath(tagged->path + "/" + child))
                out.push_back(
                    {"window node exists", tree->file, std::string(lookup.window) + " " + tag + "/" + child,
                     "the tagged node has no child \"" + child + "\" (asked by " + lookup.source + ")"});
        }
    }
}

// Tags, node paths and node names the code and the scripts look up in any
// window hold somewhere; the HUD's nodes in the game window.
void NodesAndTagsExist(const Shipped& s, Faults& out) {
    for (const Named& n : Find(CodeSources(), R"re(WithTag\((?:NuvString\()?"(\w+)")re"))
        if (!AnyTreeHasTag(s, n.name))
            out.push_back({"tag exists", n.where, n.name, "no node of any window has it"});
    for (const Named& n : Find(CodeSources(), R"re(Tagged\([^,;]+,\s*"(\w+)"\))re"))
        if (!AnyTreeHasTag(s, n.name))
            out.push_back({"tag exists", n.where, n.name, "no node of any window has it"});
    for (const Named& n : Find(CodeSources(), R"re(GetChildByContext\(NuvString\("([\w/]+)"\)\))re"))
        if (!AnyTreeHasPath(s, n.name))
            out.push_back({"node exists", n.where, n.name, "no window has that node"});
    for (const Named& n : Find(CodeSources(), R"re(FindWindowNode\("(\w+)"\))re"))
        if (!AnyTreeHasPath(s, n.name))
            out.push_back({"node exists", n.where, n.name, "no window has that node"});
    // The HUD's nodes ("%d": the three giant warnings).
    const TreeRecord* game = FindWindow(s, "RootMenuWindow/GameWindow");
    if (!game) {
        out.push_back({"node exists", "ui/game_window.xml", "GameWindow", "the game window is not loaded"});
    } else {
        std::vector<Source> hud;
        for (const Source& source : CodeSources())
            if (source.path.rfind("game/screens/QirHUDUpdater", 0) == 0) hud.push_back(source);
        for (const Named& n : Find(hud, R"re("(Node_[\w/%]+)")re")) {
            const size_t d = n.name.find("%d");
            for (int i = 0; i < (d == std::string::npos ? 1 : 3); ++i) {
                std::string path = n.name;
                if (d != std::string::npos) path.replace(d, 2, std::to_string(i));
                if (!game->HasPath(path))
                    out.push_back(
                        {"node exists", n.where, "GameWindow " + path, "the game window has no such node"});
            }
        }
    }
    // Script paths: "Root/<window>/<path>", or a bare name of the current window.
    for (const Named& n : Find(ScriptSources(), R"re(UIGetNode\("([^"]+)"\))re")) {
        const size_t first = n.name.find('/');
        const size_t second = first == std::string::npos ? first : n.name.find('/', first + 1);
        if (second == std::string::npos) {
            if (!AnyTreeHasPath(s, n.name))
                out.push_back({"node exists", n.where, n.name, "no window has that node"});
            continue;
        }
        const TreeRecord* tree = FindWindow(s, n.name.substr(0, second));
        if (!tree || !tree->HasPath(n.name.substr(second + 1)))
            out.push_back({"node exists", n.where, n.name, "no such window and node"});
    }
    for (const Named& n : Find(ScriptSources(), R"re(UI\w*Tag\w*\([^")]*"(\w+)")re"))
        if (!AnyTreeHasTag(s, n.name))
            out.push_back({"tag exists", n.where, n.name, "no node of any window has it"});
}

// The trees lists and popups clone, and the populators trees name, exist.
void TemplatesAndPopulatorsExist(const Shipped& s, Faults& out) {
    for (const Named& n : Find(CodeSources(), R"re("(\w+_template)")re"))
        if (!s.templates.count(n.name) && !FindWindow(s, n.name))
            out.push_back({"", n.where, n.name, "no loaded template has that name"});
    EachTree(s, [&](const TreeRecord& tree) {
        for (const NodeRecord& node : tree.nodes) {
            if (auto it = node.properties.find("template_resource");
                it != node.properties.end() && !s.templates.count(it->second))
                out.push_back({"", tree.file, tree.name + " " + node.path,
                               "its template_resource " + it->second + " is no loaded template"});
            if (auto it = node.properties.find("populated_by");
                it != node.properties.end() && !s.populators.count(it->second))
                out.push_back({"", tree.file, tree.name + " " + node.path,
                               "populated_by " + it->second + ", which no populator is registered as"});
        }
    });
}

std::vector<Named> AnimationNamesAsked(const Shipped& s) {
    std::vector<Named> names;
    for (const Named& n :
         Find(CodeSources(), R"re(RunMenuAnimation\([^;]*?,\s*"(\w+)",\s*(?:true|false)\))re"))
        names.push_back(n);
    for (
        const Named& n : Find(
            CodeSources(),
            R"re(\b(?:ShowPopup|PlayAnimation)\((?:[^;"()]|\((?:[^;()]|"[^"]*")*\))*?,\s*"(\w+)"(?:,\s*(?:true|false))?\))re"))
        names.push_back(n);
    for (const char* pattern : {R"re(AddAnimationStep\("(\w+)")re", R"re(PlayOnCurrentWindow\("(\w+)"\))re"})
        for (const Named& n : Find(CodeSources(), pattern)) names.push_back(n);
    for (const Named& n : Find(ScriptSources(), R"re(UIFXNode\w*Animation\w*\([^,]+,\s*"(\w+)")re"))
        names.push_back(n);
    EachTree(s, [&](const TreeRecord& tree) {
        for (const NodeRecord& node : tree.nodes)
            for (const char* property : {"focus_animation", "focus_lost_animation"})
                if (auto it = node.properties.find(property);
                    it != node.properties.end() && it->second != "reversed")
                    names.push_back({it->second, tree.file + " " + node.path});
    });
    for (const Backwards& play : BackwardsPlays(s)) names.push_back({play.animation, play.where});
    return names;
}

void AnimationsExist(const Shipped& s, Faults& out) {
    for (const Named& n : AnimationNamesAsked(s))
        if (!s.animations.count(n.name))
            out.push_back({"animation exists", n.where, n.name, "no loaded animation library holds it"});
}

std::vector<std::string> SoundEventsAsked() {
    std::set<std::string> names;
    // The game's sound ids, each a path of its table.
    for (int id = 0; !QirAudio::GetSoundEventPath(id).empty(); ++id)
        names.insert(QirAudio::GetSoundEventPath(id).c_str());
    for (const auto* sources : {&CodeSources(), &ScriptSources()})
        for (const Named& n : Find(*sources, R"re("(ZOV2Audio/[\w/]+)")re"))
            if (n.name.back() != '/') names.insert(n.name);
    return {names.begin(), names.end()};
}

void SoundEventsExist(const Shipped& s, Faults& out) {
    for (int id = 0; !QirAudio::GetSoundEventPath(id).empty(); ++id) {
        auto it = s.soundEvents.find(QirAudio::GetSoundEventPath(id).c_str());
        if (it != s.soundEvents.end() && !it->second.empty())
            out.push_back({"", "framework/QirAudio.cpp", "sound id " + std::to_string(id) + " " + it->first,
                           it->second});
    }
    for (const auto* sources : {&CodeSources(), &ScriptSources()})
        for (const Named& n : Find(*sources, R"re("(ZOV2Audio/[\w/]+)")re")) {
            auto it = s.soundEvents.find(n.name);
            if (it != s.soundEvents.end() && !it->second.empty())
                out.push_back({"sound event exists", n.where, n.name, it->second});
        }
}

void PicturesExist(const Shipped& s, Faults& out) {
    EachTree(s, [&](const TreeRecord& tree) {
        for (const NodeRecord& node : tree.nodes)
            if (!node.texture.empty() && !s.textures.count(node.texture))
                out.push_back({"picture exists", tree.file, tree.name + " " + node.path,
                               "its texture " + node.texture + " is no loaded picture"});
    });
    // One fault a picture and file, naming the file's entries.
    for (const auto& [picture, entries] : s.dataPictures) {
        if (s.textures.count(picture)) continue;
        std::map<std::string, std::string> byFile;
        for (const std::string& entry : entries) {
            const size_t space = entry.find(' ');
            std::string& named = byFile[entry.substr(0, space)];
            named += (named.empty() ? "" : ", ") + entry.substr(space + 1);
        }
        for (const auto& [file, named] : byFile)
            out.push_back({"", file, picture, "named by " + named + ", is no loaded picture"});
    }
    for (const Named& n :
         Find(CodeSources(), R"re((?:SetTextureResourceByName|SetTextureResource)\("(\w+)")re"))
        if (!s.textures.count(n.name))
            out.push_back({"picture exists", n.where, n.name, "no loaded picture"});
}

// The rank-up pops up over the main menu and the goals, outside the store:
// every unlock's picture (a part's and a boost's is its product's, which the
// boosts screen and the game window show too) is loaded there.
void UnlockPicturesLoadedOverTheMenu(const Shipped& s, Faults& out) {
    for (const auto& [picture, unlocks] : s.unlockPictures) {
        if (s.menuTextures.count(picture)) continue;
        std::string named;
        for (const std::string& unlock : unlocks) named += (named.empty() ? "" : ", ") + unlock;
        out.push_back({"", "progression/unlockables.xml", picture,
                       "named by " + named + ", is not loaded over the main menu" +
                           (s.textures.count(picture) ? " (only with the store)" : "")});
    }
}

// "[ID_KEY]" -> "KEY"; the packed tables' keys are the source rows' keys.
std::string KeyOf(const std::string& id) {
    return id.substr(4, id.size() - 5);
}

void StringIdsExist(const Shipped& s, Faults& out) {
    std::vector<Named> ids;
    const std::regex id(R"(\[ID_[A-Z0-9_]+\])");
    auto collect = [&](const std::string& text, const std::string& where) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
            ids.push_back({it->str(), where});
    };
    EachTree(s, [&](const TreeRecord& tree) {
        for (const NodeRecord& node : tree.nodes)
            collect(node.text, tree.file + " " + tree.name + " " + node.path);
    });
    for (const auto& [popup, texts] : s.popupTexts)
        for (const std::string& text : texts) collect(text, "ui/popups.pdef " + popup);
    for (const auto* sources : {&CodeSources(), &ScriptSources()})
        for (const Named& n : Find(*sources, R"re("[^"\n]*?(\[ID_[A-Z0-9_]+\])[^"\n]*")re")) ids.push_back(n);
    // Ids the code puts together: a day's date is its format with the month's own id.
    ids.push_back({"[ID_DATE_FORMAT]", "engine/data/NuvDateTime.cpp"});
    for (int month = 1; month <= 12; ++month)
        ids.push_back({NuvDateTime::GetMonthKey(month), "engine/data/NuvDateTime.cpp"});
    std::set<std::string> reported;
    for (const char* language : {"en", "fr", "de"}) {
        auto table = s.stringTexts.find(language);
        for (const Named& n : ids) {
            const bool found = table != s.stringTexts.end() && table->second.count(KeyOf(n.name));
            if (!found && reported.insert(std::string(language) + n.name + n.where).second)
                out.push_back({"string id exists", n.where, n.name, std::string("no row in ") + language});
        }
    }
    // A key in two tables of one language answers with whichever loaded first.
    for (const auto& [language, keys] : s.stringTexts)
        for (const auto& [key, rows] : keys)
            for (size_t i = 1; i < rows.size(); ++i)
                if (rows[i].second != rows[0].second)
                    out.push_back({"string id has one text", rows[i].first, key,
                                   language + ": '" + rows[0].second + "' in " + rows[0].first + ", '" +
                                       rows[i].second + "' here"});
}

std::vector<Named> SettingsAsked() {
    return Find(CodeSources(), R"re(Bind(?:Float|Int|Bool)\("(\w+)")re");
}

void SettingsExist(const Shipped& s, Faults& out) {
    for (const Named& n : SettingsAsked())
        if (auto it = s.settings.find(n.name); it == s.settings.end() || !it->second)
            out.push_back({"setting exists", n.where, n.name,
                           "game_settings/qir_game_settings.xml has no such setting"});
}

// A micro-goal is dealt from a rank on (its exclusive_rank, else its
// min_rank); what it asks the player to buy is held by then: a boost (bought
// on the boosts screen, itself an unlock) or one of the parts on sale.
void MicroGoalsAskForWhatIsHeld(const Shipped& s, Faults& out) {
    auto heldFrom = [&](const std::string& unlock) {
        if (unlock.empty()) return 0;
        auto it = s.unlockHeldFrom.find(unlock);
        return it == s.unlockHeldFrom.end() ? -1 : it->second;
    };
    for (const Shipped::MicroGoal& goal : s.microGoals) {
        if (goal.exclusiveRank != -1 && goal.minRank > goal.exclusiveRank) continue;  // never dealt
        const int from = goal.exclusiveRank != -1 ? goal.exclusiveRank : std::max(goal.minRank, 0);
        std::vector<std::pair<std::string, int>> needs;  // what, and the rank it is held from
        if (goal.type == "BuyBoost") {
            needs.push_back({"the boosts screen (\"boosts\")", heldFrom("boosts")});
            auto product = std::find_if(s.products.begin(), s.products.end(),
                                        [&](const Shipped::Product& p) { return p.id == goal.typeModifier; });
            if (product == s.products.end())
                needs.push_back({"\"" + goal.typeModifier + "\", which is no product,", -1});
            else
                needs.push_back(
                    {"its boost (\"" + product->prerequisite + "\")", heldFrom(product->prerequisite)});
        } else if (goal.type == "BuyPart") {
            int first = -1;
            std::string part;
            for (const Shipped::Product& p : s.products) {
                const int held =
                    p.type == "UnicornPurchase" && !p.ownedAtStart ? heldFrom(p.prerequisite) : -1;
                if (held >= 0 && (first < 0 || held < first)) {
                    first = held;
                    part = p.id;
                }
            }
            needs.push_back({"the first part on sale" + (part.empty() ? "" : " (\"" + part + "\")"), first});
        }
        for (const auto& [what, held] : needs)
            if (held < 0 || from < held)
                out.push_back(
                    {"", "progression/microgoals.xml", std::to_string(goal.id) + " " + goal.goalId,
                     "dealt from rank " + std::to_string(from) + ", but " + what +
                         (held < 0 ? " is held at no rank" : " is held from rank " + std::to_string(held))});
    }
}

// A boost or a part is named by its product (the store, the boosts screen,
// the rank-up popup); the unlock's own text (the next popup, a share) and a
// boost's name in the boosts screen's notices ("[ID_CONSUMABLE_X_NAME]")
// say the same in each language.
void UnlocksHaveOneName(const Shipped& s, Faults& out) {
    auto key = [](std::string id) {
        if (!id.empty() && id.front() == '[') id = id.substr(1, id.size() - 2);
        return id.rfind("ID_", 0) == 0 ? id.substr(3) : id;
    };
    for (const auto& [language, table] : s.stringTexts) {
        auto text = [&](const std::string& k) -> const std::string* {
            auto it = table.find(k);
            return it == table.end() || it->second.empty() ? nullptr : &it->second[0].second;
        };
        for (const Shipped::NamedUnlock& u : s.productUnlocks) {
            const std::string* name = text(key(u.productName));
            if (!name) continue;  // "string ids exist" reports it
            std::vector<std::string> others = {key(u.text)};
            if (u.productId.rfind("boost_", 0) == 0) {
                std::string upper = u.productId.substr(6);
                for (char& c : upper) c = char(std::toupper((unsigned char)c));
                others.push_back("CONSUMABLE_" + upper + "_NAME");
            }
            for (const std::string& other : others)
                if (const std::string* said = text(other); said && *said != *name)
                    out.push_back({"", "strings (" + language + ")", u.unlock,
                                   other + " says '" + *said + "', its product " + key(u.productName) + " '" +
                                       *name + "'"});
        }
    }
}

// ---- the server's pages -------------------------------------------------------

struct Page {
    std::string address;  // what was asked
    std::string body;
};

ZovGetCall CallOf(const std::string& address) {
    ZovGetCall call;
    const size_t q = address.find('?');
    call.path = address.substr(0, q);
    call.rawQuery = q == std::string::npos ? "" : address.substr(q + 1);
    std::stringstream in(call.rawQuery);
    for (std::string pair; std::getline(in, pair, '&');) {
        const size_t eq = pair.find('=');
        call.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    }
    call.remoteAddress = "127.0.0.1";
    call.ownClient = true;
    return call;
}

// Asks the router as a request for that address would; 0 when no route has it.
int Ask(ZovServerRouter& router, const std::string& address, std::string* body) {
    const ZovGetCall call = CallOf(address);
    const ZovServerRouter::GetRoute* route = router.FindGet(call.path);
    if (!route) return 0;
    // A route that writes runs inside the request pipeline's transaction: its
    // presence is what is checked.
    if (route->writes) return 200;
    ZovRawReply reply;
    route->handler(call, reply);
    if (body) *body = reply.body;
    return reply.status;
}

// Runs check(router, base address) on a server of the test's own.
template <class Check>
void WithServer(Faults& out, Check check) {
    zovtest::TempDir dir("datacheck-server");
    ZovServerOptions options;
    options.dataFolder = dir.path() + "/server";
    ZovServer server(options);
    if (!server.Start()) {
        out.push_back({"", "server", "", "the server did not start"});
        return;
    }
    check(server.GetRouter(), server.GetBaseAddress());
    server.Stop();
}

// The product list the store takes as the server's decides prices and
// availability: it carries none of a player's own state, which a merge
// would write over what the player bought.
void ServerProductListHoldsNoPlayerState(const Shipped&, Faults& out) {
    WithServer(out, [&](ZovServerRouter& router, const std::string&) {
        const char* const kPlayerMembers[] = {"\"is_unlocked\"", "\"is_downloaded\"", "\"is_new\"",
                                              "\"payload_timestamp\""};
        std::string list;
        std::string from = "server /catalogue_6.0/staticProductList.json";
        if (Ask(router, "/catalogue_6.0/staticProductList.json", &list) != 200) {
            std::smatch m;
            const std::string store = ReadFile(zovtest::SourcePath("game/store/QirStoreManager.h"));
            if (std::regex_search(store, m, std::regex(R"re(kCataloguePath\s*=\s*"bundle:([^"]+)")re"))) {
                from = m[1].str() + " (the store's server list, game/store/QirStoreManager.h kCataloguePath)";
                list = ReadFile(std::string(zovtest::BundleDir()) + "/" + m[1].str());
            }
        }
        for (const char* member : kPlayerMembers)
            if (list.find(member) != std::string::npos)
                out.push_back(
                    {"server product list holds no player state", from, member,
                     "a member of the player's state in the list the store merges over the saved catalogue"});
    });
}

// Every page the server makes for the game, in each language, and every
// link on them answered by the server's router (the links to other hosts
// are the platform's to open).
void CheckLinks(ZovServerRouter& router, const std::string& base, Faults& out) {
    std::vector<std::string> asked;
    for (const char* language : {"en", "fr", "de"}) {
        const std::string lang = std::string("lang=") + language;
        asked.push_back("/mobile/tools/feeds/news.plist?" + lang);
        for (int n = 1; n <= ZovContentPages::NewsCount(); ++n)
            asked.push_back("/news/" + std::to_string(n) + "?" + lang);
        asked.push_back("/moregames/ios?games[]=zov2&" + lang);
    }
    for (int id = 0; id <= ZovContentPages::PromotionCount(); ++id) {
        asked.push_back("/xpromo/?last_id=" + std::to_string(id));
        if (id > 0) asked.push_back("/xpromo/" + std::to_string(id));
    }
    const std::regex link(R"re((?:href="|<string>|"url":")(https?://[^"<]+))re");
    std::set<std::string> checked;
    for (const std::string& address : asked) {
        std::string body;
        const int status = Ask(router, address, &body);
        if (status != 200) {
            out.push_back({"server page served", "server", address, "answered " + std::to_string(status)});
            continue;
        }
        for (auto it = std::sregex_iterator(body.begin(), body.end(), link); it != std::sregex_iterator();
             ++it) {
            std::string target = (*it)[1];
            for (size_t amp; (amp = target.find("&amp;")) != std::string::npos;) target.replace(amp, 5, "&");
            if (target.rfind(base, 0) != 0 || !checked.insert(target).second) continue;
            const std::string local = target.substr(base.size());
            const int answer = Ask(router, local, nullptr);
            if (answer == 0)
                out.push_back({"server link served", "server " + CallOf(address).path, local,
                               "the page links it and no route of the server serves it"});
            else if (answer >= 400)
                out.push_back({"server link served", "server " + CallOf(address).path, local,
                               "the page links it and the server answers " + std::to_string(answer)});
        }
    }
}

void ServerLinksServed(const Shipped&, Faults& out) {
    WithServer(out, [&](ZovServerRouter& router, const std::string& base) { CheckLinks(router, base, out); });
}

struct Rule {
    const char* name;
    void (*check)(const Shipped&, Faults&);
};

const Rule kRules[] = {
    {"animation elements bind", AnimationsBind},
    {"backwards animations finish", BackwardsAnimationsFinish},
    {"handlers and editable fields can be touched", HandlersCanBeTouched},
    {"handlers and script functions exist", HandlersAndScriptFunctionsExist},
    {"windows and popup templates exist", WindowsExist},
    {"window-scoped roots, tags and nodes exist", WindowLookupsExist},
    {"tags and nodes exist", NodesAndTagsExist},
    {"templates and populators exist", TemplatesAndPopulatorsExist},
    {"animations exist", AnimationsExist},
    {"sound events exist", SoundEventsExist},
    {"pictures exist", PicturesExist},
    {"unlock pictures are loaded over the menu", UnlockPicturesLoadedOverTheMenu},
    {"string ids exist in en, fr and de", StringIdsExist},
    {"settings exist", SettingsExist},
    {"micro-goals ask for what is held at their rank", MicroGoalsAskForWhatIsHeld},
    {"an unlock has one name", UnlocksHaveOneName},
    {"server links are served", ServerLinksServed},
    {"server product list holds no player state", ServerProductListHoldsNoPlayerState},
};

std::vector<Listed> AllListed() {
    std::vector<Listed> all(std::begin(kAllowed), std::end(kAllowed));
    return all;
}

// A file named with its line ("game/x.cpp") matches the file at any line:
// edits above a listed name do not unlist it.
std::string WithoutLine(const std::string& file) {
    const size_t colon = file.rfind(':');
    if (colon == std::string::npos || colon + 1 == file.size()) return file;
    for (size_t i = colon + 1; i < file.size(); ++i)
        if (!std::isdigit((unsigned char)file[i])) return file;
    return file.substr(0, colon);
}

// A listed entry ending in '*' matches every entry it begins.
bool EntryMatches(const std::string& listed, const std::string& entry) {
    if (!listed.empty() && listed.back() == '*')
        return entry.rfind(listed.substr(0, listed.size() - 1), 0) == 0;
    return listed == entry;
}

bool Matches(const Listed& listed, const Fault& fault) {
    return fault.rule == listed.rule && WithoutLine(fault.file) == listed.file &&
           EntryMatches(listed.entry, fault.entry);
}

// The bundle as the game loaded it, gathered once for every rule.
const Shipped& TheShipped() {
    static const Shipped shipped = [] {
        Shipped gathered;
        const int status = zovtest::RunGameInProcess<DataCheckGame>(
            "datacheck", 4000, [&](DataCheckGame& game) { gathered = game.shipped; }, {});
        if (status != 0) gathered.problems.push_back("the game ended with status " + std::to_string(status));
        return gathered;
    }();
    return shipped;
}

void DataCheckGame::Prepare() {
    soundEventsAsked = SoundEventsAsked();
    for (const Named& n : SettingsAsked()) settingsAsked.push_back(n.name);
    std::set<std::string> functions;
    for (const Source& script : ScriptSources())
        for (const Named& n : Find({script}, R"(function\s+([\w.]+)\s*\()")) functions.insert(n.name);
    functionsAsked.assign(functions.begin(), functions.end());
}

}  // namespace

// One run of the game serves every rule: each rule's faults, beyond those
// listed, fail the test naming the rule, the file and the node or entry.
TEST(ShippedDataCheck, EveryRuleReportsNothingUnlisted) {
    const Shipped& shipped = TheShipped();
    for (const std::string& problem : shipped.problems) ADD_FAILURE() << problem;
    ASSERT_TRUE(shipped.phasesSeen.count("main") && shipped.phasesSeen.count("store"));
    ASSERT_GT(shipped.windows.size(), 30u);
    ASSERT_GT(shipped.popups.size(), 10u);
    ASSERT_GT(shipped.animations.size(), 40u);
    ASSERT_GT(shipped.templates.size(), 5u);
    ASSERT_GT(shipped.textures.size(), 50u);
    ASSERT_GT(shipped.soundEvents.size(), 40u);
    ASSERT_GT(shipped.settings.size(), 20u);
    ASSERT_GT(shipped.scriptFunctions.size(), 100u);
    ASSERT_GT(shipped.populators.size(), 5u);
    ASSERT_GT(shipped.dataPictures.size(), 40u);
    ASSERT_GT(shipped.unlockPictures.size(), 40u);
    ASSERT_GT(shipped.menuTextures.size(), 20u);
    ASSERT_GT(shipped.microGoals.size(), 20u);
    ASSERT_GT(shipped.products.size(), 30u);
    ASSERT_GT(shipped.productUnlocks.size(), 20u);
    for (const char* language : {"en", "fr", "de"}) {
        auto table = shipped.stringTexts.find(language);
        ASSERT_TRUE(table != shipped.stringTexts.end() && table->second.size() > 500u) << language;
    }
    const std::vector<Listed> all = AllListed();
    std::ofstream report;
    if (const char* file = std::getenv("ZOV_DATACHECK_REPORT")) report.open(file);
    for (const Rule& rule : kRules) {
        Faults faults;
        rule.check(shipped, faults);
        std::set<const Listed*> used;
        for (Fault& fault : faults) {
            fault.rule = rule.name;
            if (report.is_open()) report << fault.Line() << "\n";
            const Listed* listed = nullptr;
            for (const Listed& entry : all)
                if (Matches(entry, fault)) listed = &entry;
            if (listed)
                used.insert(listed);
            else
                ADD_FAILURE() << fault.Line();
        }
        for (const Listed& entry : all)
            if (!entry.stateDependent && std::string(entry.rule) == rule.name && !used.count(&entry))
                ADD_FAILURE() << "listed but not reported (remove it from the list): " << entry.rule << " | "
                              << entry.file << " | " << entry.entry;
    }
}
