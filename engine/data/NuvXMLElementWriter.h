#pragma once

class NuvObject;
class NuvStream;
class NuvStreamer;
class NuvSubObjectSerialiser;

// Element-per-line XML output shared by the object streamers: indentation by
// four spaces per level and "\r\n" line ends when pretty-printing, nothing
// between elements otherwise.
class NuvXMLElementWriter {
protected:
    explicit NuvXMLElementWriter(bool prettyPrint) : m_prettyPrint(prettyPrint) {}

    // Writes the object as the document root through the streamer, which
    // writes to m_stream while this runs.
    bool WriteRoot(NuvStreamer* streamer, NuvObject* object, NuvStream* stream);

    void WriteIndent();
    void WriteLineEnd();
    void WriteText(const char* text);
    void WriteText(const char* text, int length);
    // "<name>" on a line of its own, then one level deeper (at most 255).
    void OpenElement(const char* name);
    void CloseElement(const char* name);
    // "<name>text</name>" on a line of its own.
    void WriteTextElement(const char* name, const char* text, int length);
    // The object's creation parameters, one text element each.
    void WriteCreationParameters(NuvObject* object);
    // A list attribute: every element the serialiser gives inside
    // "<name>...</name>"; element texts are collected in streams of the heap.
    void WriteList(NuvStreamer* streamer, const char* name, NuvSubObjectSerialiser* serialiser,
                   void* container, int heap);

    bool m_prettyPrint;
    int m_indent = 0;
    NuvStream* m_stream = nullptr;
};
