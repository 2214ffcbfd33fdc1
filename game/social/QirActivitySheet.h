#pragma once
// This platform's share sheet: the bundle's window "ShareSheet" (in the
// foreground root) lists the channels a picture and its texts can go to. The
// player's choice comes back as the activity type ("" when cancelled), and
// the picture is kept as a PNG in "cache:screenshots/" where the player can
// find it. Only saving the picture completes here (no other channel has a
// service on this platform); the platform notice (QirPlatformNotice) says
// where the picture went, or that the channel chosen sent nothing. One sheet
// at a time; main thread only.
//
//     sheet.Present(items, {QirActivitySheet::kMessage}, [](const NuvString& activity, bool done) { ... });
//     -- Lua (the window's buttons): ShareSheetChoose("mail")

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "NuvString.h"

class QirWindowSystem;

class QirActivitySheet {
public:
    static constexpr const char* kWindow = "RootForegroundMenuWindow/ShareSheet";
    // Activity types, one button each (tagged with the type).
    static constexpr const char* kPostToTwitter = "post_to_twitter";
    static constexpr const char* kPostToFacebook = "post_to_facebook";
    static constexpr const char* kPostToWeibo = "post_to_weibo";
    static constexpr const char* kMessage = "message";
    static constexpr const char* kMail = "mail";
    static constexpr const char* kSaveToCameraRoll = "save_to_camera_roll";
    static constexpr const char* kPrint = "print";
    static constexpr const char* kAssignToContact = "assign_to_contact";
    static constexpr const char* kCopyToPasteboard = "copy_to_pasteboard";

    // A picture, rows top first, four bytes a pixel (the fourth is ignored).
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };
    struct Items {
        NuvString defaultText;
        NuvString twitterText;  // what a tweet says instead of the default text
        std::shared_ptr<const Image> image;
        NuvString link;
    };
    using Completion = std::function<void(const NuvString& activity, bool completed)>;

    // windows: null takes the application's.
    explicit QirActivitySheet(QirWindowSystem* windows = nullptr);
    ~QirActivitySheet();
    QirActivitySheet(const QirActivitySheet&) = delete;
    QirActivitySheet& operator=(const QirActivitySheet&) = delete;
    static QirActivitySheet* GetInstance();

    // Saves the picture, shows the window with the excluded channels hidden.
    void Present(const Items& items, const std::vector<NuvString>& excluded, Completion completion);
    // The player's choice: an activity type, or "" to cancel. Closes the
    // window, says what came of it and runs the completion once (completed
    // only for a picture saved).
    void Choose(const NuvString& activity);
    bool IsPresented() const { return m_presented; }
    // The text the chosen channel receives.
    const NuvString& TextFor(const NuvString& activity) const;
    // Where the last picture went ("" when none was saved).
    const NuvString& GetSavedPath() const { return m_savedPath; }

    // "ShareSheetChoose" for the window's buttons.
    static void RegisterLuaFunctions();
    // The picture as a PNG file (RGB); false when it cannot be written.
    static bool WritePNG(const Image& image, const char* path);

private:
    QirWindowSystem* Windows() const;
    // Says what came of the channel chosen; true when it went through.
    bool Complete(const NuvString& activity);

    QirWindowSystem* m_windows;
    bool m_presented = false;
    Items m_items;
    Completion m_completion;
    NuvString m_savedPath;
    int m_saved = 0;
};
