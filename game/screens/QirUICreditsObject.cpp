/*
 * Scrolls a list of credits, parsed from a binary buffer, through a fixed pool of text lines.
 * SetDataResource and SetData fill m_entries; ResetCreditsDisplay then places the first lines and
 * works out the scroll rate. It has to follow each change of data, because the active lines and
 * both indices refer to positions in m_entries. From then on Update moves the active lines and
 * PrepareForRender recycles them, at most one removed and one placed per pass. Between passes
 * m_active holds, from top to bottom, the entries m_firstIndex + 1 to m_nextIndex - 1.
 */
#include "QirUICreditsObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "INuvUIEventHandler.h"
#include "NuvFontResource.h"
#include "NuvLog.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvNamedValueList.h"
#include "NuvResourceSet.h"
#include "NuvStreamMemoryResource.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvUITextLine.h"
#include "NuvUITypeRegistration.h"
#include "QirWindowSystem.h"

namespace {

// Joins the bytes one at a time, so neither the host's byte order nor the alignment of p matters.
// The caller makes sure that four bytes are there.
int32_t ReadInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float ReadFloat(const uint8_t* p) {
    const uint32_t bits = uint32_t(ReadInt32(p));
    float value;
    // Copies the bits instead of casting the pointer, which would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The text a string field at fieldPos points at. False when it points outside
// the buffer or no NUL ends it inside the buffer; an offset of 0 is no text.
bool ReadString(const uint8_t* data, size_t size, size_t fieldPos, bool* present, std::string* out) {
    // The offset counts from the field itself: a field at 100 holding 20 points at 120. It may be
    // negative, so the sum is made in 64 bits and checked at both ends.
    const int32_t relative = ReadInt32(data + fieldPos);
    *present = relative != 0;
    out->clear();
    if (!relative) return true;
    const int64_t target = int64_t(fieldPos) + relative;
    if (target < 0 || target >= int64_t(size)) return false;
    // The search stops at the end of the buffer, so a text without its NUL is refused rather than
    // read past the end.
    const void* end = std::memchr(data + target, 0, size - size_t(target));
    if (!end) return false;
    out->assign(reinterpret_cast<const char*>(data + target),
                static_cast<const uint8_t*>(end) - (data + target));
    return true;
}

// "a,b,c[,d]" as floats; missing parts keep their value.
void SplitFloats(const std::string& text, float* values, int count) {
    // Stops at the first part that is not a number or is not followed by a comma: "0.5,x,1" sets
    // only the first value. The values must lie next to each other in memory, since callers pass
    // the address of a vector's x or a colour's r.
    const char* p = text.c_str();
    for (int i = 0; i < count && *p; ++i) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p) break;
        values[i] = v;
        p = end;
        while (*p == ' ') ++p;
        if (*p != ',') break;
        ++p;
    }
}

}  // namespace

// Empties the entries first, so a false return leaves none of the previous list. Skipped entries
// leave no hole: an index into the result can be lower than the entry's place in the table.
bool ParseCreditsData(const uint8_t* data, size_t size, std::vector<QirCreditsEntry>& entries) {
    entries.clear();
    if (!data || size < 8) return false;
    const int32_t tableOffset = ReadInt32(data);
    const int32_t count = ReadInt32(data + 4);
    // No table is a valid, empty list; the count is then ignored.
    if (tableOffset == 0) return true;
    if (tableOffset < 0 || size_t(tableOffset) > size || count < 0) return false;
    // The check above keeps this subtraction from wrapping. A 100-byte buffer with its table at 8
    // has 92 bytes left, room for 2 whole entries, so each fixed field read below stays inside the
    // buffer.
    const size_t fitting = (size - size_t(tableOffset)) / QirCreditsEntry::kSize;
    const size_t usable = std::min(size_t(count), fitting);
    if (usable < size_t(count))
        NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "Credits data: %d entries announced, %d fit in the buffer",
               int(count), int(usable));
    entries.reserve(usable);
    for (size_t i = 0; i < usable; ++i) {
        const size_t at = size_t(tableOffset) + i * QirCreditsEntry::kSize;
        QirCreditsEntry entry;
        bool present = false;
        bool ok = ReadString(data, size, at + 0, &entry.hasText, &entry.text);
        ok = ok && ReadString(data, size, at + 4, &present, &entry.font);
        ok = ok && ReadString(data, size, at + 8, &present, &entry.colour);
        ok = ok && ReadString(data, size, at + 16, &present, &entry.anchor);
        ok = ok && ReadString(data, size, at + 20, &present, &entry.drawPoint);
        if (!ok) {
            NuvLog(LOGCHANNEL_UI, LOGTYPE_WARN, "Credits data: entry %d points outside the buffer, skipped",
                   int(i));
            continue;
        }
        entry.scale = ReadFloat(data + at + 12);
        entry.gapBefore = ReadFloat(data + at + 24);
        entry.gapAfter = ReadFloat(data + at + 28);
        entries.push_back(std::move(entry));
    }
    return true;
}

// Makes every pooled line once, hidden and free. Later recycling changes a line's style, place and
// visibility but creates no new child.
QirUICreditsObject::QirUICreditsObject() {
    for (int i = 0; i < kPoolSize; ++i) {
        auto* line = new NuvUITextLine();
        auto* inherit = new NuvUIInheritDimensionsParameters();
        inherit->SetSource(NuvString("text"));
        inherit->SetDirection(NuvString("width"));
        inherit->SetFactors({1.0f, 1.0f, 1.0f});
        line->SetDimensionsInheritanceParams(inherit);
        line->SetAllowSubPixel(true);
        line->SetVisible(false);
        m_pool[i] = line;
        m_free[i] = true;
        AddChild(line);
    }
}

// The pooled lines are children and go with the node.
QirUICreditsObject::~QirUICreditsObject() = default;

void QirUICreditsObject::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    // A repeated call stops here, so the class is not bound a second time.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using C = QirUICreditsObject;
    // Static because the binding below is given its address, which has to outlive this call.
    static NuvLuaObjectInvoker<C, void> s_reset(&C::ResetCreditsDisplay);
    NuvLuaClassBinder::Begin<C>(registry, "NuvUINode")
        .AddVariable("starting_position", &C::m_startingPosition, NUV_TYPEID_VECTOR3, "vector3")
        .AddVariable("final_position", &C::m_finalPosition, NUV_TYPEID_VECTOR3, "vector3")
        .AddVariable("text_top", &C::m_textTop, NUV_TYPEID_VECTOR3, "vector3")
        .AddVariable("text_bottom", &C::m_textBottom, NUV_TYPEID_VECTOR3, "vector3")
        .AddVariable("display_time", &C::m_displayTime)
        .AddMethodReference("data_resource", &C::GetDataResource, &C::SetDataResource, NUV_TYPEID_STRING,
                            "string")
        .AddMethod("ResetCreditsDisplay", "void", "void", &s_reset, "");
}

void QirUICreditsObject::Register(QirWindowSystem* windowSystem, NuvTypeRegistry* registry) {
    RegisterClass(registry);
    if (windowSystem && windowSystem->GetUIObjectFactory())
        NuvUIRegisterInstancer<QirUICreditsObject>(windowSystem->GetUIObjectFactory());
}

void QirUICreditsObject::SetDataResource(const NuvString& name) {
    // The name is kept even if the lookup fails, so GetDataResource can name a resource whose
    // entries were not loaded.
    m_dataResource = name;
    auto* resource = NuvCast<NuvStreamMemoryResource>(NuvResourceSet::FindGlobal(name.c_str()));
    NuvStreamMemory* stream = resource ? resource->GetStream() : nullptr;
    if (!stream) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "QirUICreditsObject %s: no credits data resource %s",
               GetNodeName().c_str(), name.c_str());
        return;
    }
    SetData(stream->GetBuffer(), size_t(stream->GetSize()));
}

void QirUICreditsObject::SetData(const uint8_t* data, size_t size) {
    if (!ParseCreditsData(data, size, m_entries))
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "QirUICreditsObject %s: unreadable credits data (%d bytes)",
               GetNodeName().c_str(), int(size));
}

// A scale of 0 counts as 1, because SetLinePosition and PlaceLine divide by these units. z is not
// scaled.
NuvVector3 QirUICreditsObject::LineUnits(const NuvUITextLine* line) {
    const NuvVector3& scale = line->GetScale();
    return {scale.x != 0.0f ? scale.x : 1.0f, scale.y != 0.0f ? scale.y : 1.0f, 1.0f};
}

float QirUICreditsObject::LineTop(const NuvUITextLine* line) {
    return line->GetTextOffset().y * LineUnits(line).y;
}

float QirUICreditsObject::LineHeight(NuvUITextLine* line) {
    return line->GetTextHeight() * LineUnits(line).y;
}

NuvVector3 QirUICreditsObject::LinePosition(const NuvUITextLine* line) {
    const NuvVector3 units = LineUnits(line);
    const NuvVector3& offset = line->GetTextOffset();
    return {offset.x * units.x, offset.y * units.y, offset.z};
}

void QirUICreditsObject::SetLinePosition(NuvUITextLine* line, const NuvVector3& position) {
    const NuvVector3 units = LineUnits(line);
    line->SetTextOffset({position.x / units.x, position.y / units.y, position.z});
}

// Gives null when all the lines are in use. The line still carries the style of its last use until
// ApplyEntryStyle runs.
NuvUITextLine* QirUICreditsObject::TakeFreeLine() {
    for (int i = 0; i < kPoolSize; ++i) {
        if (!m_free[i]) continue;
        m_free[i] = false;
        m_pool[i]->SetVisible(true);
        return m_pool[i];
    }
    return nullptr;
}

// Only returns the line to the pool; the caller also has to take it out of m_active.
void QirUICreditsObject::FreeLine(NuvUITextLine* line) {
    for (int i = 0; i < kPoolSize; ++i) {
        if (m_pool[i] != line) continue;
        m_free[i] = true;
        line->SetVisible(false);
    }
}

void QirUICreditsObject::ApplyEntryStyle(NuvUITextLine* line, int index) {
    const QirCreditsEntry& entry = m_entries[size_t(index)];
    if (!entry.hasText) {
        // A recycled line would otherwise go on showing the text of its previous entry.
        line->SetText(NuvString(""));
        return;
    }
    NuvVector3 drawPoint = line->GetDrawPoint();
    SplitFloats(entry.drawPoint, &drawPoint.x, 3);
    line->SetDrawPoint(drawPoint);
    NuvVector3 anchor = line->GetAnchor();
    SplitFloats(entry.anchor, &anchor.x, 3);
    line->SetAnchor(anchor);
    NuvColour colour = line->GetColour();
    SplitFloats(entry.colour, &colour.r, 4);
    line->SetColour(colour);
    if (auto* font = NuvCast<NuvFontResource>(NuvResourceSet::FindGlobal(entry.font.c_str())))
        line->SetFont(font->GetFont());
    line->SetScale({entry.scale, entry.scale, 1.0f});
    line->SetText(NuvString(entry.text.c_str()));
}

// Shows one entry below the last active line (append) or above the first. The indices are left to
// the caller, which must have made sure that a line is free: without one nothing is placed, and a
// caller's index that moved anyway would no longer match m_active.
void QirUICreditsObject::PlaceLine(int index, bool append) {
    NuvUITextLine* line = TakeFreeLine();
    if (!line) return;
    // Has to come before any measuring or placing, since the line's height and units depend on the
    // entry's font, scale and text.
    ApplyEntryStyle(line, index);
    const QirCreditsEntry& entry = m_entries[size_t(index)];
    NuvVector3 position;
    if (m_active.empty()) {
        position = {m_startingPosition.x, m_startingPosition.y + entry.gapBefore, m_startingPosition.z};
    } else if (append) {
        NuvUITextLine* last = m_active.back();
        const float previousGap = index > 0 ? m_entries[size_t(index - 1)].gapAfter : 0.0f;
        position = LinePosition(last);
        // With the last line at 100, 20 high, a gap of 5 after it and 10 before this one, the new
        // top is 135.
        position.y = LineTop(last) + LineHeight(last) + previousGap + entry.gapBefore;
    } else {
        NuvUITextLine* first = m_active.front();
        const float nextGap =
            size_t(index + 1) < m_entries.size() ? m_entries[size_t(index + 1)].gapBefore : 0.0f;
        position = LinePosition(first);
        position.y = LineTop(first) - LineHeight(line) - entry.gapAfter - nextGap;
    }
    SetLinePosition(line, position);
    const NuvVector3 units = LineUnits(line);
    // The size is divided by the line's units like the position: a node 960 wide gives a line of
    // scale 2 a width of 480.
    line->SetDimensions({GetDimensions().x / units.x, GetDimensions().y / units.y, GetDimensions().z});
    line->SetParent(this);
    line->SetRenderLayer(GetRenderLayer());
    if (append)
        m_active.push_back(line);
    else
        m_active.insert(m_active.begin(), line);
}

void QirUICreditsObject::ResetCreditsDisplay() {
    for (NuvUITextLine* line : m_active) FreeLine(line);
    m_active.clear();
    m_nextIndex = 0;
    m_firstIndex = -1;
    m_finished = false;
    const int count = GetEntryCount();
    // Fills the pool at most; later entries wait for PrepareForRender to free a line.
    for (; m_nextIndex < std::min(count, kPoolSize); ++m_nextIndex) PlaceLine(m_nextIndex, true);
    // The list's height, each entry measured on a line of its own style.
    float total = 0.0f;
    NuvUITextLine measure;
    for (int i = 0; i < count; ++i) {
        ApplyEntryStyle(&measure, i);
        total += m_entries[size_t(i)].gapBefore + LineHeight(&measure) + m_entries[size_t(i)].gapAfter;
    }
    // A list 2220 high gives (2220 + 480) / 45 = 60 pixels per second for a display time of 45. A
    // time of 0 or less makes the list stand still.
    m_scrollRate = m_displayTime > 0.0f ? (total + kScrollExtra) / m_displayTime : 0.0f;
    m_speedFactor = 1.0f;
}

void QirUICreditsObject::Update(const NuvTimeStep& step) {
    // y grows downwards, so a positive move carries the lines up and a negative speed factor
    // brings them down.
    const float move = step.delta.ToSeconds() * m_scrollRate * m_speedFactor;
    for (NuvUITextLine* line : m_active) {
        NuvVector3 position = LinePosition(line);
        position.y -= move;
        SetLinePosition(line, position);
    }
    // Lets PrepareForRender recycle once for this step, even if the speed is 0, as a drag may have
    // moved the node meanwhile.
    m_moved = true;
    NuvUINode::Update(step);
}

void QirUICreditsObject::SendEnd() {
    // Set before the event goes out, so that a reset made while the event is handled is not
    // overwritten afterwards.
    m_finished = true;
    NuvNamedValueList event(1, 1);
    event.SetValue("system_event", "credits_end");
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnSystemEvent(&event);
}

void QirUICreditsObject::PrepareForRender() {
    const int count = GetEntryCount();
    if (m_active.empty()) {
        // An empty list gets here on the first pass after a reset and ends at once.
        if (!m_finished) SendEnd();
    } else if (m_moved) {
        // The text window stays where the parent has it when a drag moves the node.
        const float shift = GetPosition().y;
        // Line places are relative to the node: when it is dragged to y = -100, a window top of 0
        // becomes 100 in the node's terms.
        const float top = m_textTop.y - shift, bottom = m_textBottom.y - shift;
        // A drag down can bring the room of the line before the first back into the window.
        NuvUITextLine* first = m_active.front();
        // Tests where the bottom of the previous entry would lie. With the first line at 30 and
        // gaps of 5 and 10 that is 15, below a top of 0, so the entry is due back even while the
        // list scrolls up.
        const bool roomAbove = m_firstIndex >= 0 && LineTop(first) -
                                                            m_entries[size_t(m_firstIndex)].gapAfter -
                                                            m_entries[size_t(m_firstIndex + 1)].gapBefore >
                                                        top;
        if (m_speedFactor > 0.0f && !roomAbove) {
            if (LineTop(first) + LineHeight(first) < top) {
                // The line is freed before the next entry is placed, as the pool may be fully in
                // use.
                FreeLine(first);
                m_active.erase(m_active.begin());
                ++m_firstIndex;
                if (m_nextIndex < count) PlaceLine(m_nextIndex++, true);
            } else if (m_nextIndex - m_firstIndex < kPoolSize && m_nextIndex < count) {
                PlaceLine(m_nextIndex++, true);
            }
        } else {
            const float firstGap = count > 0 ? m_entries[0].gapBefore : 0.0f;
            bool removed = false;
            NuvUITextLine* last = m_active.back();
            // The first entry's gap is allowed as extra room: with a bottom of 640 and a gap of
            // 20, the last line goes once its top is past 660.
            if (LineTop(last) > bottom + firstGap) {
                FreeLine(last);
                m_active.pop_back();
                --m_nextIndex;
                removed = true;
            }
            // Needs an earlier entry and a free line, either the one just removed or one that the
            // count shows is spare.
            if (m_firstIndex >= 0 && (removed || m_nextIndex - m_firstIndex < kPoolSize)) {
                PlaceLine(m_firstIndex, false);
                --m_firstIndex;
            }
        }
        m_moved = false;
    }
    NuvUINode::PrepareForRender();
}

// Takes one step per call, and down wins if both are pressed. From speed 1, two downs stop the
// list and the third turns it back. At the limit the action is still consumed and does not reach
// the base class.
bool QirUICreditsObject::ProcessActions(const NuvUIActionList& actions) {
    auto pressed = [&actions](int32_t type) {
        for (const NuvUIAction& action : actions.m_actions)
            if (action.m_type == type && action.m_state == 0) return true;
        return false;
    };
    if (pressed(ACTION_TYPE_DOWN)) {
        if (m_speedFactor > -kSpeedLimit) m_speedFactor -= kSpeedStep;
        return true;
    }
    if (pressed(ACTION_TYPE_UP)) {
        if (m_speedFactor < kSpeedLimit) m_speedFactor += kSpeedStep;
        return true;
    }
    return NuvUINode::ProcessActions(actions);
}
