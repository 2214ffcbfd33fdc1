#pragma once
// A popup definitions file loaded as a resource: the whole compiled image
// (QirUIPopupDefinition.h) is held while loaded and its record table is
// handed to the popup window named by popup_window_name (a root window path
// of the window system's UI manager).
//
//     name=popups|path=fs:ui/popups.pdef|popup_window_name=RootPopupWindow

#include <cstdint>

#include "NuvFilePath.h"
#include "NuvResourceBase.h"
#include "NuvString.h"

struct QirUIPopupRecord;
class QirUIPopupWindow;

class QirUIPopupDefinitionResource : public NuvResourceBase {
public:
    NUV_RUNTIME_TYPE(QirUIPopupDefinitionResource, NuvResourceBase)

    QirUIPopupDefinitionResource(int heap, const char* name, const char* path, const char* popupWindowName,
                                 bool autoDelete);
    ~QirUIPopupDefinitionResource() override;

    // False (logged) for a file that cannot be read or whose references leave
    // the image. A popup window that cannot be found leaves the records
    // unattached; the resource still loads.
    bool Allocate(int heap, int flag) override;
    void Deallocate() override;

    const QirUIPopupRecord* GetDefinitions() const { return m_definitions; }
    uint32_t GetDefinitionCount() const { return m_count; }

private:
    QirUIPopupWindow* FindPopupWindow() const;

    NuvFilePath m_path;
    NuvString m_popupWindowName;
    void* m_image = nullptr;
    uint32_t m_count = 0;
    const QirUIPopupRecord* m_definitions = nullptr;
};

class QirUIPopupDefinitionResourceInstancer : public NuvResourceInstancerBase {
public:
    explicit QirUIPopupDefinitionResourceInstancer(int heap) : NuvResourceInstancerBase(heap) {}
    const char* GetTypeName() const override { return "QirUIPopupDefinitionResource"; }
    // Null without name, path or popup_window_name.
    NuvResourceBase* Instance(int heap, int flag, const char* parameters) override;
    static const char* const kSpec;

protected:
    const char* GetBuiltInParameterSpec() const override { return kSpec; }
};

// Registers "QirUIPopupDefinitionResource" ("Popup Definitions Resource")
// with the central type database and its instancer with the resource factory.
void QirUIPopupDefinitionRegisterResourceType(int heap);
