// zovpopups: compiles a readable popup definitions source into the image a
// popup definitions resource loads (layout in uiwindows/QirUIPopupDefinition.h).
//
//   usage: zovpopups <source.pdef.txt> <output.pdef>
//
// Source format (UTF-8 text, one statement a line; blank lines and lines
// whose first non-blank character is '#' are ignored):
//   popup <name>          starts a popup record (names are unique)
//   template <resource>   the memory resource holding the popup's node tree
//   title <text>          title, main text and help text (may be empty)
//   main <text>
//   help <text>
//   priority <int>        default 0
//   default_button <int>  default -1 (none)
//   button <text>         adds a button; the following "set" lines are its own
//   set <name>=<value>    a property of the last button, or of the popup when
//                         no button was added yet (names shorter than 64 bytes)
// Every popup needs a template. Errors are reported as "<source>:<line>:
// <message>" and the exit status is 1; nothing is written then.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PopupDefinitionImage.h"

namespace {

using popupdef::Button;
using popupdef::Popup;
using popupdef::Properties;

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool ParseInt(const std::string& text, int32_t* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (*end || errno || number < INT32_MIN || number > INT32_MAX) return false;
    *value = (int32_t)number;
    return true;
}

bool Fail(const char* source, int line, const std::string& message) {
    std::cerr << source << ":" << line << ": " << message << "\n";
    return false;
}

bool Parse(const char* source, std::vector<Popup>* popups) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot read\n";
        return false;
    }
    std::set<std::string> names;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (line == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
        const std::string text = Trim(raw);
        if (text.empty() || text[0] == '#') continue;
        const size_t gap = text.find_first_of(" \t");
        const std::string key = text.substr(0, gap);
        const std::string value = gap == std::string::npos ? "" : Trim(text.substr(gap));
        if (key == "popup") {
            if (value.empty()) return Fail(source, line, "popup needs a name");
            if (!names.insert(value).second) return Fail(source, line, "popup '" + value + "' defined twice");
            popups->emplace_back();
            popups->back().name = value;
            continue;
        }
        if (popups->empty()) return Fail(source, line, "'" + key + "' before the first popup");
        Popup& popup = popups->back();
        if (key == "template") {
            popup.templateName = value;
        } else if (key == "title") {
            popup.title = value;
        } else if (key == "main") {
            popup.mainText = value;
        } else if (key == "help") {
            popup.helpText = value;
        } else if (key == "priority" || key == "default_button") {
            if (!ParseInt(value, key == "priority" ? &popup.priority : &popup.defaultButton))
                return Fail(source, line, key + " needs a whole number");
        } else if (key == "button") {
            popup.buttons.push_back(Button{value, {}});
        } else if (key == "set") {
            const size_t equals = value.find('=');
            const std::string name = Trim(value.substr(0, equals));
            if (equals == std::string::npos || name.empty())
                return Fail(source, line, "set needs <name>=<value>");
            if (name.size() >= 64) return Fail(source, line, "property name longer than 63 bytes");
            Properties& target = popup.buttons.empty() ? popup.properties : popup.buttons.back().properties;
            target.emplace_back(name, Trim(value.substr(equals + 1)));
        } else {
            return Fail(source, line, "unknown statement '" + key + "'");
        }
    }
    for (const Popup& popup : *popups) {
        if (popup.templateName.empty())
            return Fail(source, line, "popup '" + popup.name + "' has no template");
        if (popup.defaultButton >= (int32_t)popup.buttons.size())
            return Fail(source, line, "popup '" + popup.name + "': default button out of range");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zovpopups <source.pdef.txt> <output.pdef>\n";
        return 2;
    }
    std::vector<Popup> popups;
    if (!Parse(argv[1], &popups)) return 1;
    const std::vector<uint8_t> image = popupdef::ImageWriter().Build(popups);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), (std::streamsize)image.size());
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
