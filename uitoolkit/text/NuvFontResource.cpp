/*
 * Loads one font image into memory and keeps a NuvFont over it. Allocate reads, validates and
 * decodes the file once, with m_header as the mark that this is done, then builds the font.
 * Deallocate undoes all of it and leaves the object ready for another Allocate.
 */
#include "NuvFontResource.h"

#include <cstring>

#include "NuvFileBuffer.h"
#include "NuvFont.h"
#include "NuvFontImage.h"
#include "NuvLog.h"
#include "NuvMem.h"

NuvFontResource::NuvFontResource(int heap, const char* name, const char* path, bool autoDelete)
    : NuvResourceBase(heap, name, autoDelete), m_path(path) {}

NuvFontResource::~NuvFontResource() {
    Deallocate();
}

bool NuvFontResource::Allocate(int heap, int) {
    const char* fileName = m_path.GetFileName();
    if (!m_header && fileName && fileName[0]) {
        const NuvString path = m_path.GetFullPath();
        NuvFileBuffer file;
        if (!file.Load(path.c_str())) {
            NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "Font %s: unable to read %s", GetName(), path.c_str());
            return true;
        }
        const size_t size = file.GetSize();
        m_buffer = static_cast<uint8_t*>(file.Release());
        NuvString error;
        m_header = NuvFontImage::Validate(m_buffer, size, error);
        if (!m_header) {
            NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "Font %s: %s is not a usable font image (%s)", GetName(),
                   path.c_str(), error.c_str());
            // With m_header null after a rejection, a later Allocate reads the file again.
            NuvMemFree(m_buffer);
            m_buffer = nullptr;
            return true;
        }
        int32_t count = 0;
        std::memcpy(&count, m_buffer + 4, 4);
        m_fontCount = count;
        NuvFontImage::DecodePackedCodes(m_header);
    }
    // A font count below 1 keeps the validated buffer but yields no font.
    if (m_header && m_fontCount >= 1 && !m_font) {
        m_font = new NuvFont(heap, m_header);
        NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "Font %s loaded: %d pages, %d textures", GetName(),
               m_font->GetPageCount(), (int)m_font->GetTextures().size());
    }
    return true;
}

void NuvFontResource::Deallocate() {
    // The font reads the buffer in place, so it must go before the buffer is freed.
    delete m_font;
    m_font = nullptr;
    m_fontCount = 0;
    m_header = nullptr;
    NuvMemFree(m_buffer);
    m_buffer = nullptr;
}
