#pragma once

#include <string_view>

#include "NuvParseListener.h"
#include "NuvString.h"

// Hands a scanner's events, whose texts are views of its input, on to a
// listener as engine strings; the strings are kept and refilled, so no event
// makes a string anew.
class NuvParseListenerSink {
public:
    explicit NuvParseListenerSink(NuvParseListener* listener) : m_listener(listener) {}

    void Start(std::string_view name, const NuvParseAttributeList& attributes) {
        m_name.assign(name.data(), name.size());
        m_listener->OnStartElement(m_name, attributes);
    }
    void End(std::string_view name) {
        m_name.assign(name.data(), name.size());
        m_listener->OnEndElement(m_name);
    }
    void Text(std::string_view text) {
        m_text.assign(text.data(), text.size());
        m_listener->OnText(m_text);
    }

private:
    NuvParseListener* m_listener;
    NuvString m_name;
    NuvString m_text;
};
