/*
 * Writes an object as nested XML elements to a stream. WriteRoot sets the target stream and zero
 * indentation, then hands control to the streamer; the stream pointer is null again afterwards, so
 * the other methods work only during that call. Elements with children are opened and closed in
 * pairs that move the shared indentation, while plain values go out on one line.
 */
#include "NuvXMLElementWriter.h"

#include <cstring>

#include "NuvNamedValueList.h"
#include "NuvObject.h"
#include "NuvSerialiser.h"
#include "NuvStream.h"
#include "NuvStreamMemory.h"
#include "NuvStreamer.h"
#include "NuvString.h"

bool NuvXMLElementWriter::WriteRoot(NuvStreamer* streamer, NuvObject* object, NuvStream* stream) {
    if (!object || !stream) return false;
    m_stream = stream;
    m_indent = 0;
    bool ok = streamer->WriteObjectElement(object);
    m_stream = nullptr;
    return ok;
}

void NuvXMLElementWriter::WriteIndent() {
    if (!m_prettyPrint) return;
    static const char kSpaces[] = "                                                                ";
    int left = m_indent;
    // Goes out in chunks of at most 64 spaces: an indent of 252 takes 64, 64, 64 and 60.
    while (left > 0) {
        int n = left < 64 ? left : 64;
        m_stream->Write(kSpaces, (size_t)n);
        left -= n;
    }
}

void NuvXMLElementWriter::WriteLineEnd() {
    if (m_prettyPrint) m_stream->Write("\r\n", 2);
}

void NuvXMLElementWriter::WriteText(const char* text) {
    m_stream->Write(text, std::strlen(text));
}

void NuvXMLElementWriter::WriteText(const char* text, int length) {
    // A zero or negative length writes nothing, so WriteTextElement then gives "<name></name>".
    if (length > 0) m_stream->Write(text, (size_t)length);
}

void NuvXMLElementWriter::OpenElement(const char* name) {
    WriteIndent();
    m_stream->Printf("<%s>", name);
    WriteLineEnd();
    // Steps of 4 from 0 end at 252, since 256 would pass the limit.
    if (m_indent + 4 <= 255) m_indent += 4;
}

void NuvXMLElementWriter::CloseElement(const char* name) {
    // Stepped back before the indent is written: from 4 the end tag starts at column 0.
    m_indent = m_indent >= 4 ? m_indent - 4 : 0;
    WriteIndent();
    m_stream->Printf("</%s>", name);
    WriteLineEnd();
}

void NuvXMLElementWriter::WriteTextElement(const char* name, const char* text, int length) {
    WriteIndent();
    m_stream->Printf("<%s>", name);
    WriteText(text, length);
    m_stream->Printf("</%s>", name);
    WriteLineEnd();
}

void NuvXMLElementWriter::WriteCreationParameters(NuvObject* object) {
    NuvNamedValueList parameters(10);
    object->GetCreationParameters(parameters);
    for (int i = 0; i < parameters.GetCount(); ++i) {
        NuvNamedValue& value = parameters.GetByIndex(i);
        NuvString text = value.GetAsString();
        WriteTextElement(value.GetName(), text.c_str(), (int)text.length());
    }
}

void NuvXMLElementWriter::WriteList(NuvStreamer* streamer, const char* name,
                                    NuvSubObjectSerialiser* serialiser, void* container, int heap) {
    OpenElement(name);
    int count = serialiser->GetCount(container);
    for (int e = 0; e < count; ++e) {
        NuvStreamMemory out(heap);
        NuvString elementName;
        NuvStream* saved = m_stream;
        serialiser->WriteElement(streamer, container, e, elementName, &out);
        // Puts the outer stream back, so that the element's text and the closing tag go there even
        // if WriteElement changed m_stream.
        m_stream = saved;
        // An element left without a name is dropped together with its collected text.
        if (!elementName.empty())
            WriteTextElement(elementName.c_str(), reinterpret_cast<const char*>(out.GetBuffer()),
                             (int)out.GetLength());
    }
    CloseElement(name);
}
