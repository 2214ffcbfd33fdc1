/*
 * Turns popup records into one relocatable byte block. Build lays out the fixed-size records
 * first, then each popup's tables as it reaches them, and queues texts in m_texts so that they
 * land after all tables. Positions are passed between the helpers as offsets into m_bytes, since
 * the buffer grows throughout.
 */
#pragma once
// The compiled form of popup definitions (the layout the popup definitions
// resource loads, uiwindows/QirUIPopupDefinition.h), written from plain
// records: the popup tool (tools/zovpopups.cpp) and the popup tests share it.
//
//     popupdef::Popup offline;
//     offline.name = "popup_store_offline";
//     offline.templateName = "popup_template";
//     std::vector<uint8_t> image = popupdef::ImageWriter().Build({offline});

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace popupdef {

// Name first, value second; a vector, so the caller's order and repeated names reach the image.
typedef std::vector<std::pair<std::string, std::string>> Properties;

struct Button {
    std::string text;
    Properties properties;
};

struct Popup {
    std::string name, templateName, title, mainText, helpText;
    int32_t priority = 0;
    int32_t defaultButton = -1;
    Properties properties;
    std::vector<Button> buttons;
};

// The image: header, records, then property and button tables, then texts;
// every reference self-relative, 0 for none.
class ImageWriter {
public:
    std::vector<uint8_t> Build(const std::vector<Popup>& popups) {
        // Starting over here lets one writer build several images. The 8 bytes hold the records
        // reference and the popup count.
        m_bytes.assign(8, 0);
        m_texts.clear();
        const size_t records = Reserve(popups.size() * 44);
        if (!popups.empty()) Link(0, records);
        Put32(4, (uint32_t)popups.size());
        for (size_t i = 0; i < popups.size(); ++i) {
            const Popup& p = popups[i];
            const size_t r = records + i * 44;
            Text(r + 0, p.name);
            Text(r + 4, p.templateName);
            Text(r + 8, p.title);
            Text(r + 12, p.mainText);
            Text(r + 16, p.helpText);
            Put32(r + 20, (uint32_t)p.priority);
            Put32(r + 24, (uint32_t)p.defaultButton);
            Table(r + 28, p.properties);
            Put32(r + 40, (uint32_t)p.buttons.size());
            // The count is already written as 0, and the reference stays 0 from Reserve's zero
            // fill.
            if (p.buttons.empty()) continue;
            const size_t buttons = Reserve(p.buttons.size() * 12);
            Link(r + 36, buttons);
            for (size_t b = 0; b < p.buttons.size(); ++b) {
                Text(buttons + b * 12, p.buttons[b].text);
                Table(buttons + b * 12 + 4, p.buttons[b].properties);
            }
        }
        // One popup with only the name "ok": its record is at 8, the text lands at 8 + 44 = 52,
        // and field 8 stores 44.
        for (const auto& [field, text] : m_texts) {
            const size_t at = m_bytes.size();
            m_bytes.insert(m_bytes.end(), text.begin(), text.end());
            // The zero terminator is followed by padding to a multiple of 4, so "ok" takes 4
            // bytes.
            m_bytes.push_back(0);
            while (m_bytes.size() % 4) m_bytes.push_back(0);
            Link(field, at);
        }
        return m_bytes;
    }

private:
    void Put32(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes[at + i] = uint8_t(value >> (8 * i));
    }
    // Targets lie after their fields, so a real reference is never 0 and cannot be mistaken for
    // none.
    void Link(size_t field, size_t target) {
        Put32(field, (uint32_t)(int32_t)((int64_t)target - (int64_t)field));
    }
    // Returns an offset because a later resize may move the buffer and leave pointers dangling.
    size_t Reserve(size_t bytes) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + bytes, 0);
        return at;
    }
    void Text(size_t field, const std::string& text) {
        // An empty text is not queued, so its field keeps 0.
        if (!text.empty()) m_texts.emplace_back(field, text);
    }
    // A property table reference at field, its count at field + 4.
    void Table(size_t field, const Properties& properties) {
        Put32(field + 4, (uint32_t)properties.size());
        if (properties.empty()) return;
        // A row is 68 bytes: the name inline from byte 0, the value's reference at byte 64.
        const size_t table = Reserve(properties.size() * 68);
        Link(field, table);
        for (size_t i = 0; i < properties.size(); ++i) {
            std::memcpy(&m_bytes[table + i * 68], properties[i].first.c_str(),
                        properties[i].first.size() + 1);
            Text(table + i * 68 + 64, properties[i].second);
        }
    }

    std::vector<uint8_t> m_bytes;
    std::vector<std::pair<size_t, std::string>> m_texts;
};

}  // namespace popupdef
