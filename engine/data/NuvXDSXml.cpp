// The XML text form of XDS streams: a small scanner over the context's input
// buffer that turns record elements into the node series of a binary stream.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "NuvXDS.h"

// Reads XML from m_buffer and delivers it to m_handler as typed nodes. XmlOpen must run first: it
// consumes the document's start tag and settles the stream name that the end tag is checked
// against. XmlReadNext then builds one top-level element at a time as an XmlNode tree, tracked by
// m_xmlTop, m_xmlOpen and m_xmlDepth. Once the root closes, XmlProcessRecord looks its names up in
// the definition store, and XmlProcElement allocates payloads that XmlConvert and
// XmlConvertStructure fill from the text. The tree is then freed.
struct CxdsStream::XmlNode {
    std::string name;
    // An attribute's value, or the character data between an element's start tag and its first
    // child.
    std::string text;
    std::vector<XmlNode*> attributes;
    std::vector<XmlNode*> children;
    XmlNode* parent = nullptr;
};

namespace {
// Deepest element nesting inside one record.
constexpr int kMaxXmlDepth = 64;

// isalnum accepts only EOF and unsigned char values, so callers rule out the negative end-of-input
// result first. A '.' ends a name.
bool IsNameChar(int c) {
    return isalnum(c) || c == '-' || c == ':' || c == '_';
}

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Compares without consuming, so a caller can try several openings at the same cursor position. If
// Ensure cannot supply the bytes, it counts as no match.
bool Matches(CxdsBuffer* buffer, const char* text) {
    const uint32_t n = static_cast<uint32_t>(strlen(text));
    return buffer->Ensure(n) && memcmp(buffer->Cursor(), text, n) == 0;
}

// Keeps the low bytes of the value: 300 stored in one byte becomes 44, and -1 becomes 0xFF. Sizes
// other than 1 and 2 write four bytes, so callers check the width first. memcpy lets out be
// unaligned.
void StoreInteger(uint8_t* out, long long value, uint32_t size) {
    if (size == 1) {
        const uint8_t v = static_cast<uint8_t>(value);
        memcpy(out, &v, 1);
    } else if (size == 2) {
        const uint16_t v = static_cast<uint16_t>(value);
        memcpy(out, &v, 2);
    } else {
        const uint32_t v = static_cast<uint32_t>(value);
        memcpy(out, &v, 4);
    }
}

// The size includes the terminator, so longer text is cut: "abcd" into 4 bytes gives "abc" and a
// zero. Bytes after the terminator are left as they were.
void StoreText(uint8_t* out, const std::string& text, uint32_t size) {
    if (size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), n);
    out[n] = 0;
}
}  // namespace

// Frees a node with everything below it but does not unlink it from its parent. Pass only a root
// or a node not yet attached, or the parent would free it a second time.
void CxdsStream::XmlDestroy(XmlNode* node) {
    if (!node) return;
    for (XmlNode* a : node->attributes) XmlDestroy(a);
    for (XmlNode* c : node->children) XmlDestroy(c);
    delete node;
}

bool CxdsStream::XmlDeliverComment() {
    m_buffer->Consume(4);  // "<!--"
    std::string text;
    for (;;) {
        if (Matches(m_buffer, "-->")) {
            m_buffer->Consume(3);
            break;
        }
        const int c = m_buffer->Peek();
        if (c < 0) {
            Fail("Unterminated XML comment");
            return false;
        }
        text.push_back(static_cast<char>(c));
        m_buffer->Consume(1);
    }
    // The bytes belong to the local string, so the pointer is valid only during the callback. A
    // comment inside a record arrives before that record's own node, because records are delivered
    // when their element closes.
    m_handler->OnNode(XDS_ID_BLOB, text.empty() ? nullptr : &text[0], static_cast<uint32_t>(text.size()));
    return true;
}

// Starts with the cursor on the opening '<' and counts brackets, so a DOCTYPE with inner
// declarations is skipped whole: "<!DOCTYPE a [<!ELEMENT b ANY>]>" takes the depth through 1, 2, 1
// and 0.
bool CxdsStream::XmlSkipDeclaration() {
    int depth = 0;
    for (;;) {
        const int c = m_buffer->Peek();
        if (c < 0) {
            Fail("Unterminated XML declaration");
            return false;
        }
        m_buffer->Consume(1);
        if (c == '<')
            ++depth;
        else if (c == '>' && --depth == 0)
            return true;
    }
}

bool CxdsStream::XmlReadName(std::string& out) {
    out.clear();
    int c = m_buffer->Peek();
    // A bad first character is only logged. Reading goes on, so "-a" is still accepted as a name;
    // failure means that no name character was found at all.
    if (c >= 0 && !isalpha(c)) NuvXDSError("Non-alpha start character in XML tag");
    while ((c = m_buffer->Peek()) >= 0 && IsNameChar(c)) {
        out.push_back(static_cast<char>(c));
        m_buffer->Consume(1);
    }
    return !out.empty();
}

// Decodes &amp; &lt; &gt; at the cursor; false when the '&' starts none of them.
static bool DecodeEntity(CxdsBuffer* buffer, std::string& out) {
    static const struct {
        const char* text;
        char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    // Decoded text is not scanned again, so "&amp;lt;" yields the four characters "&lt;". On false
    // nothing is consumed and the caller keeps the '&' as an ordinary character, which leaves
    // "&quot;" in the text unchanged.
    for (const auto& e : entities) {
        if (Matches(buffer, e.text)) {
            buffer->Consume(static_cast<uint32_t>(strlen(e.text)));
            out.push_back(e.c);
            return true;
        }
    }
    return false;
}

// A null owner makes this check the syntax and drop the value, which is how XmlOpen passes over
// the document tag's attributes.
bool CxdsStream::XmlReadAttribute(XmlNode* owner) {
    std::string name;
    if (!XmlReadName(name)) {
        Fail("Malformed tag contents");
        return false;
    }
    if (m_buffer->Peek() != '=') {
        Fail("Invalid attribute (no '=')");
        return false;
    }
    m_buffer->Consume(1);
    const int quote = m_buffer->Peek();
    if (quote != '"' && quote != '\'') {
        Fail("Unsupported unquoted attribute");
        return false;
    }
    m_buffer->Consume(1);
    // Leading white space inside the quotes is dropped; trailing white space is kept.
    m_buffer->SkipSpace();
    std::string value;
    for (;;) {
        const int c = m_buffer->Peek();
        if (c < 0) {
            Fail("Unterminated XML attribute value");
            return false;
        }
        if (c == quote) {
            m_buffer->Consume(1);
            break;
        }
        if (c == '&' && DecodeEntity(m_buffer, value)) continue;
        value.push_back(static_cast<char>(c));
        m_buffer->Consume(1);
    }
    if (owner) {
        XmlNode* attribute = new XmlNode();
        attribute->name = name;
        attribute->text = value;
        attribute->parent = owner;
        owner->attributes.push_back(attribute);
    }
    return true;
}

// Stops on the next '<' without consuming it, so XmlReadNext sees the following tag. White space
// before the text is dropped and white space after it is kept: "  12 " becomes "12 ".
bool CxdsStream::XmlReadText(std::string& out) {
    out.clear();
    m_buffer->SkipSpace();
    // CDATA is recognised only as the first thing in the element. Its content is copied as it
    // stands, with neither entity decoding nor trimming, up to "]]>".
    if (Matches(m_buffer, "<![CDATA[")) {
        m_buffer->Consume(9);
        for (;;) {
            if (Matches(m_buffer, "]]>")) {
                m_buffer->Consume(3);
                return true;
            }
            const int c = m_buffer->Peek();
            if (c < 0) {
                Fail("Unterminated CDATA section");
                return false;
            }
            out.push_back(static_cast<char>(c));
            m_buffer->Consume(1);
        }
    }
    for (;;) {
        const int c = m_buffer->Peek();
        if (c < 0) {
            Fail("Unexpected end of XML input");
            return false;
        }
        if (c == '<') return true;
        if (c == '&' && DecodeEntity(m_buffer, out)) continue;
        out.push_back(static_cast<char>(c));
        m_buffer->Consume(1);
    }
}

bool CxdsStream::XmlOpen() {
    for (;;) {
        m_buffer->SkipSpace();
        // Comments must be tested before declarations, since "<!--" also begins with "<!" and
        // would otherwise be skipped instead of delivered.
        if (Matches(m_buffer, "<!--")) {
            if (!XmlDeliverComment()) return false;
            continue;
        }
        if (Matches(m_buffer, "<?") || Matches(m_buffer, "<!")) {
            if (!XmlSkipDeclaration()) return false;
            continue;
        }
        break;
    }
    if (m_buffer->Peek() != '<') {
        Fail("Missing XML tag open ('<')");
        return false;
    }
    m_buffer->Consume(1);
    std::string name;
    XmlReadName(name);
    // A name already known to the stream must match the document tag; otherwise the tag's name is
    // adopted, and XmlReadNext later compares the closing tag with it.
    if (!GetStreamName().empty()) {
        if (name != GetStreamName()) {
            Fail("XML document type does not match XDS stream name");
            return false;
        }
    } else
        SetStreamName(name);
    // White space is required before an attribute. The inner check for '>' covers space left
    // before the end of the tag.
    while (IsSpace(m_buffer->Peek())) {
        m_buffer->SkipSpace();
        const int c = m_buffer->Peek();
        if (c == '>' || c < 0) break;
        if (!XmlReadAttribute(nullptr)) return false;
    }
    if (m_buffer->Peek() != '>') {
        Fail("Missing XML tag close ('>')");
        return false;
    }
    m_buffer->Consume(1);
    return true;
}

// Returns true after one top-level record has been delivered, and false on failure or at the
// document's end tag. No tree is left over between calls: m_xmlTop and m_xmlOpen are null on entry
// and on return.
bool CxdsStream::XmlReadNext() {
    // Frees the tree from its root and resets the shared state. A node not yet linked into that
    // tree must be destroyed separately before calling this.
    auto fail = [this]() {
        XmlDestroy(m_xmlTop);
        m_xmlTop = m_xmlOpen = nullptr;
        m_xmlDepth = 0;
        return false;
    };
    for (;;) {
        m_buffer->SkipSpace();
        const int c = m_buffer->Peek();
        if (c < 0) {
            Fail("Unexpected end of XML input");
            return fail();
        }
        if (Matches(m_buffer, "<!--")) {
            if (!XmlDeliverComment()) return fail();
            continue;
        }
        if (Matches(m_buffer, "</")) {
            m_buffer->Consume(2);
            std::string name;
            XmlReadName(name);
            if (m_buffer->Peek() != '>') {
                Fail("Missing end of close tag");
                return fail();
            }
            m_buffer->Consume(1);
            if (m_xmlOpen) {
                if (name != m_xmlOpen->name) {
                    Fail("Mismatched close tag");
                    return fail();
                }
                XmlNode* closed = m_xmlOpen;
                m_xmlOpen = closed->parent;
                --m_xmlDepth;
                // Closing the root completes the record. Payloads are built in their own memory,
                // so the tree can be freed whether or not processing succeeded.
                if (closed == m_xmlTop) {
                    const bool ok = XmlProcessRecord(m_xmlTop);
                    XmlDestroy(m_xmlTop);
                    m_xmlTop = m_xmlOpen = nullptr;
                    m_xmlDepth = 0;
                    return ok;
                }
                continue;
            }
            if (name != GetStreamName()) {
                Fail("Mismatched document close tag");
                return fail();
            }
            // This false marks the end of the document, not an error. The end node is sent with
            // m_ended already set, and no tree is open to clean up.
            m_ended = true;
            m_handler->OnNode(0, nullptr, 0);
            return false;
        }
        if (c != '<') {
            Fail("Unexpected text where an XML tag is expected");
            return fail();
        }
        m_buffer->Consume(1);
        XmlNode* node = new XmlNode();
        if (!XmlReadName(node->name)) {
            delete node;
            Fail("Malformed tag contents");
            return fail();
        }
        for (;;) {
            m_buffer->SkipSpace();
            // Attributes continue while a letter follows. Anything else leaves the loop and must
            // then be '>' or "/>", or the tag is malformed.
            const int a = m_buffer->Peek();
            if (a < 0 || !isalpha(a)) break;
            if (!XmlReadAttribute(node)) {
                XmlDestroy(node);
                return fail();
            }
        }
        node->parent = m_xmlOpen;
        if (m_buffer->Peek() == '>') {
            m_buffer->Consume(1);
            // The node is linked before the depth and text checks, so that fail() releases it
            // along with the tree.
            if (m_xmlOpen)
                m_xmlOpen->children.push_back(node);
            else
                m_xmlTop = node;
            m_xmlOpen = node;
            // The 65th open element is refused. The limit also bounds the recursion of XmlDestroy,
            // XmlProcessRecord and XmlConvert, which all descend this tree.
            if (++m_xmlDepth > kMaxXmlDepth) {
                Fail("Elements nested too deeply in XML text");
                return fail();
            }
            if (!XmlReadText(node->text)) return fail();
            continue;
        }
        if (Matches(m_buffer, "/>")) {
            m_buffer->Consume(2);
            // A self-closed child never becomes the open element, so it needs no close tag and
            // does not add to the depth.
            if (m_xmlOpen) {
                m_xmlOpen->children.push_back(node);
                continue;
            }
            // A top-level record written empty counts as a record without content.
            const bool ok = XmlProcessRecord(node);
            XmlDestroy(node);
            return ok;
        }
        XmlDestroy(node);
        Fail("Malformed tag contents");
        return fail();
    }
}

// Sends the record's node first, then its attributes, then its children in document order,
// recursing into nested records. Nodes sent before an error are not taken back. The record
// element's own text is ignored.
bool CxdsStream::XmlProcessRecord(XmlNode* node) {
    const CxdsDefinition* record = FindByName(node->name.c_str());
    if (!record || record->kind != XDS_DEF_RECORD) {
        Fail("Invalid Record name in XML text: %s", node->name.c_str());
        return false;
    }
    m_handler->OnNode(record->id, nullptr, 0);
    for (XmlNode* attribute : node->attributes) {
        const CxdsDefinition* def = FindByName(attribute->name.c_str());
        if (!def || def->kind != XDS_DEF_ATTRIBUTE) {
            Fail("Invalid Attribute name in XML text: %s", attribute->name.c_str());
            return false;
        }
        if (!XmlProcElement(attribute, def)) return false;
    }
    for (XmlNode* child : node->children) {
        // Records, elements and types share one name index, so the kind must be checked after the
        // lookup; a name that finds a type is refused here.
        const CxdsDefinition* def = FindByName(child->name.c_str());
        if (def && def->kind == XDS_DEF_RECORD) {
            if (!XmlProcessRecord(child)) return false;
        } else if (def && def->kind == XDS_DEF_ELEMENT) {
            if (!XmlProcElement(child, def)) return false;
        } else {
            Fail("Invalid Element name in XML text: %s", child->name.c_str());
            return false;
        }
    }
    return true;
}

// Serves elements and attributes alike. On success the payload goes to the handler and is not
// freed here; on a failed conversion it is freed and no node is sent for the definition.
bool CxdsStream::XmlProcElement(XmlNode* node, const CxdsDefinition* definition) {
    uint64_t size = definition->size;
    if (!(definition->flags & XDS_FLAG_FIXED)) {
        const uint16_t kind = GetBaseKind(definition->baseTypeId);
        if (kind != XDS_KIND_ARRAY && kind != XDS_KIND_DYN_ARRAY) {
            Fail("Unrecoverable error: bogus or unsupported base type found in xdsXmlProcElement");
            return false;
        }
        // For a variable definition, size is that of one entry, so the child count sets the total:
        // three children of 12 bytes give 36. The 64-bit product cannot wrap before the limit is
        // tested.
        size = static_cast<uint64_t>(node->children.size()) * definition->size;
        if (size > 0x7FFFFFFFu) {
            Fail("Element too large in XML text: %s", node->name.c_str());
            return false;
        }
    }
    uint8_t* payload = static_cast<uint8_t*>(NuvXDS::AllocPayload(static_cast<size_t>(size)));
    if (!payload) {
        Fail("Alloc failed for node payload");
        return false;
    }
    if (!XmlConvert(node, definition->baseTypeId, payload, static_cast<uint32_t>(size), payload, false)) {
        NuvXDS::FreePayload(payload);
        return false;
    }
    m_handler->OnNode(definition->id, payload, static_cast<uint32_t>(size));
    return true;
}

// Fills at most size bytes at out for numbers and text. A number that does not fit the space is
// skipped and still counts as success. The owner is the block that dynamic data found further down
// gets attached to.
bool CxdsStream::XmlConvert(XmlNode* node, uint16_t typeId, uint8_t* out, uint32_t size, void* owner, bool) {
    uint16_t baseId = 0;
    const CxdsDefinition* type = ResolveType(typeId, &baseId);
    // A null type means a built-in or an unknown id; baseId tells them apart, and unknown ids fall
    // to the default case.
    if (!type) {
        switch (baseId) {
            case XDS_TYPE_CHAR:
            case XDS_TYPE_U8:
            case XDS_TYPE_S16:
            case XDS_TYPE_U16:
            case XDS_TYPE_S32:
            case XDS_TYPE_U32: {
                // Relies on the order of the ids: 32 and 33 take one byte, 34 and 35 two, 36 and
                // 37 four.
                const uint32_t width = baseId <= XDS_TYPE_U8 ? 1 : baseId <= XDS_TYPE_U16 ? 2 : 4;
                // Base 0 accepts "0x1F" as 31 and "010" as 8; text without a number gives 0. A
                // lone char is read as a number too, so 'A' is written "65".
                if (size >= width) StoreInteger(out, strtoll(node->text.c_str(), nullptr, 0), width);
                return true;
            }
            case XDS_TYPE_STRING8:
            case XDS_TYPE_STRING16:
                StoreText(out, node->text, size);
                return true;
            case XDS_TYPE_FLOAT32:
                if (size >= 4) {
                    const float v = strtof(node->text.c_str(), nullptr);
                    memcpy(out, &v, 4);
                }
                return true;
            case XDS_TYPE_FLOAT64:
                if (size >= 8) {
                    const double v = strtod(node->text.c_str(), nullptr);
                    memcpy(out, &v, 8);
                }
                return true;
            default:
                Fail("Unsupported type in XML conversion");
                return false;
        }
    }
    switch (type->typeCode) {
        case XDS_KIND_INTEGER:
        case XDS_KIND_ENUMERATED:
            // StoreInteger would write four bytes for any other width, so those are refused first.
            // An enumerated value is given as its number.
            if (type->sizeByte != 1 && type->sizeByte != 2 && type->sizeByte != 4) {
                Fail("Unsupported integer value size with XML");
                return false;
            }
            if (size >= type->sizeByte)
                StoreInteger(out, strtoll(node->text.c_str(), nullptr, 0), type->sizeByte);
            return true;
        case XDS_KIND_STRING:
        case XDS_KIND_DYN_STRING:
            StoreText(out, node->text, size);
            return true;
        case XDS_KIND_FLOAT:
        case XDS_KIND_REAL4:
            Fail("Unsupported floating point type with XML");
            return false;
        // Accepted without writing anything to out.
        case XDS_KIND_PARAM16:
            return true;
        case XDS_KIND_ARRAY:
        case XDS_KIND_DYN_ARRAY: {
            const uint32_t entrySize = GetEntrySize(type->baseTypeId);
            if (entrySize == 0) {
                Fail("Unsupported type in XML conversion");
                return false;
            }
            // The space decides the number of entries: 12 bytes with 4-byte entries hold three.
            // Further children are ignored, and entries without a child stay unwritten.
            const size_t entries = size / entrySize;
            for (size_t i = 0; i < entries && i < node->children.size(); ++i) {
                if (!XmlConvert(node->children[i], type->baseTypeId, out + i * entrySize, entrySize, owner,
                                false))
                    return false;
            }
            return true;
        }
        case XDS_KIND_STRUCTURE:
            return XmlConvertStructure(node, type, out, owner);
        default:
            Fail("Unsupported type in XML conversion");
            return false;
    }
}

// Walks the fields in definition order and takes the first child of the same name. Child order
// therefore does not matter, fields without a child are left unwritten, and children matching no
// field are ignored.
bool CxdsStream::XmlConvertStructure(XmlNode* node, const CxdsDefinition* type, uint8_t* out, void* owner) {
    for (size_t i = 0; i < type->fields.size(); ++i) {
        const CxdsField& field = type->fields[i];
        XmlNode* child = nullptr;
        for (XmlNode* c : node->children) {
            if (c->name == field.name) {
                child = c;
                break;
            }
        }
        if (!child) continue;
        uint16_t baseId = 0;
        const CxdsDefinition* fieldType = ResolveType(field.typeId, &baseId);
        uint8_t* slot = out + field.offset;
        if (fieldType &&
            (fieldType->typeCode == XDS_KIND_DYN_ARRAY || fieldType->typeCode == XDS_KIND_DYN_STRING)) {
            const uint32_t entrySize = GetEntrySize(fieldType->baseTypeId);
            // ResolveType also returns null for unknown ids, which is why the id range is tested
            // as well.
            const bool builtInBase = !ResolveType(fieldType->baseTypeId);
            const bool asText = fieldType->typeCode == XDS_KIND_DYN_STRING ||
                                (builtInBase && fieldType->baseTypeId >= XDS_TYPE_CHAR &&
                                 fieldType->baseTypeId <= XDS_TYPE_BLOB16);
            uint32_t count = asText ? static_cast<uint32_t>(child->text.size())
                                    : static_cast<uint32_t>(child->children.size());
            if (entrySize == 0) {
                Fail("Unsupported type in XML conversion");
                return false;
            }
            uint8_t* data = nullptr;
            uint64_t bytes = static_cast<uint64_t>(count) * entrySize;
            // An empty dynamic string still gets a block, while an empty dynamic array keeps a
            // null pointer and a count of 0.
            if (count > 0 || fieldType->typeCode == XDS_KIND_DYN_STRING) {
                // The extra room is not part of the reported length: "hello" with one-byte entries
                // has count 5, bytes 5 and allocation 6.
                const uint64_t allocation =
                    fieldType->typeCode == XDS_KIND_DYN_STRING ? (count + 1ull) * entrySize : bytes + 1;
                if (allocation > 0x7FFFFFFFu) {
                    Fail("Element too large in XML text: %s", child->name.c_str());
                    return false;
                }
                data = static_cast<uint8_t*>(NuvXDS::AllocPayload(static_cast<size_t>(allocation)));
                if (!data) {
                    Fail("Alloc failed for dynamic data");
                    return false;
                }
                if (asText)
                    memcpy(data, child->text.data(), child->text.size());
                else {
                    for (uint32_t j = 0; j < count; ++j) {
                        // The new block is passed as owner, so dynamic data inside an entry is
                        // attached to this block and not to the enclosing one.
                        if (!XmlConvert(child->children[j], fieldType->baseTypeId,
                                        data + static_cast<size_t>(j) * entrySize, entrySize, data, false)) {
                            NuvXDS::FreePayload(data);
                            return false;
                        }
                    }
                }
            }
            if (fieldType->typeCode == XDS_KIND_DYN_ARRAY) {
                const std::string numName = "num_" + field.name;
                // The count goes into the field just before, which must be an S32 called "num_"
                // plus this field's name. That field was handled in the previous round, so the
                // real count replaces any number given in the text. Without such a field the error
                // is only logged.
                if (i > 0 && type->fields[i - 1].name == numName &&
                    type->fields[i - 1].typeId == XDS_TYPE_S32) {
                    const int32_t stored = static_cast<int32_t>(count);
                    memcpy(out + type->fields[i - 1].offset, &stored, 4);
                } else
                    NuvXDSError("Dynamic Array %s missing corresponding size variable 'num_%s'",
                                child->name.c_str(), child->name.c_str());
            }
            // Dynamic data is sent under its type's id, ahead of the element that contains it. The
            // block is still used by AttachDynamic afterwards, so the handler must not free it
            // during the callback.
            if (data) m_handler->OnNode(fieldType->id, data, static_cast<uint32_t>(bytes));
            NuvXDS::AttachDynamic(owner, slot, data, count);
            continue;
        }
        uint32_t typeSize = 0;
        uint8_t lengthSize = 0, flags = 0;
        // Data stored in place must have a fixed size, since the offsets of the fields are fixed.
        if (!GetTypeLayout(field.typeId, typeSize, lengthSize, flags) || !(flags & XDS_FLAG_FIXED)) {
            Fail("Unsupported type in XML conversion");
            return false;
        }
        if (field.count > 1) {
            if (!fieldType && baseId == XDS_TYPE_CHAR) {
                // Text that fills the field gets no terminator: "abcd" in a char field of count 4
                // uses all four bytes.
                const size_t n = child->text.size() < field.count ? child->text.size() : field.count;
                memcpy(slot, child->text.data(), n);
                continue;
            }
            // Entries are matched by position, whatever the children are called. With a 4-byte
            // type and count 3 they land at slot, slot + 4 and slot + 8.
            for (size_t j = 0; j < field.count && j < child->children.size(); ++j) {
                if (!XmlConvert(child->children[j], field.typeId, slot + j * typeSize, typeSize, owner,
                                false))
                    return false;
            }
            continue;
        }
        if (!XmlConvert(child, field.typeId, slot, typeSize, owner, false)) return false;
    }
    return true;
}
