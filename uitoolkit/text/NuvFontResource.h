#pragma once
// The engine resource of one font image file. Loading reads the file whole,
// checks it, decodes its packed character codes in place and builds the
// NuvFont over it; unloading deletes both.
//
//     auto* resource = new NuvFontResource(0, "font_regular", "fonts/regular.fnt", false);
//     resource->AddReference();                 // loads
//     if (NuvFont* font = resource->GetFont()) font->SetScale(1.0f, 1.0f, 1.0f);
//
// A file that is missing, unreadable or damaged leaves the resource loaded
// without a font (logged): text that uses it draws nothing.

#include <cstdint>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"

class NuvFont;

class NuvFontResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(NuvFontResource, NuvResourceBase)

    NuvFontResource(int heap, const char* name, const char* path, bool autoDelete);
    ~NuvFontResource() override;

    void Deallocate() override;
    // True also when the file failed to load (the resource then has no font).
    bool Allocate(int heap, int flag) override;

    NuvFont* GetFont() const { return m_font; }
    int GetFontCount() const { return m_fontCount; }
    const NuvFilePath& GetPath() const { return m_path; }

private:
    NuvFilePath m_path;
    NuvFont* m_font = nullptr;    // owned
    uint8_t* m_buffer = nullptr;  // owned: the whole file
    int32_t m_fontCount = 0;
    const uint8_t* m_header = nullptr;  // inside m_buffer
};
