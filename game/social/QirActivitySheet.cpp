/*
 * Runs the share sheet from opening to answer. Present stores the items, saves the picture as a
 * PNG and shows the window; Choose, reached from script through ShareSheetChoose, closes it,
 * carries out the choice and calls the completion. Saving to the camera roll is the one choice
 * that can succeed, and it relies on the file Present has already written. m_presented ties the
 * two together: Choose does nothing unless a Present is open.
 */
#include "QirActivitySheet.h"

#include <png.h>

#include <algorithm>
#include <ctime>

#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "QirPlatformNotice.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "TranslatedFormat.h"

namespace {
QirActivitySheet* s_instance = nullptr;

void ScriptChoose(const char* activity) {
    // A null name becomes an empty one, which Choose takes as a cancel.
    if (s_instance) s_instance->Choose(NuvString(activity ? activity : ""));
}

NuvString Translated(const char* key) {
    NuvString text;
    NuvTranslationManager::Translate(text, nullptr, key);
    return text;
}

// The label of the channel's button on the sheet.
const char* ChannelLabel(const NuvString& activity) {
    static const struct {
        const char* activity;
        const char* label;
    } kLabels[] = {{QirActivitySheet::kPostToTwitter, "[ID_SHARE_SHEET_TWITTER]"},
                   {QirActivitySheet::kPostToFacebook, "[ID_SHARE_SHEET_FACEBOOK]"},
                   {QirActivitySheet::kPostToWeibo, "[ID_SHARE_SHEET_WEIBO]"},
                   {QirActivitySheet::kMessage, "[ID_SHARE_SHEET_MESSAGE]"},
                   {QirActivitySheet::kMail, "[ID_SHARE_SHEET_MAIL]"}};
    for (const auto& entry : kLabels)
        if (activity == entry.activity) return entry.label;
    // Saving to the camera roll has no entry, as Complete deals with it before asking for a label.
    return nullptr;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    // libpng hands back the pointer given to png_set_write_fn, here the byte vector in WritePNG.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
}  // namespace

QirActivitySheet::QirActivitySheet(QirWindowSystem* windows) : m_windows(windows) {
    s_instance = this;
}

QirActivitySheet::~QirActivitySheet() {
    // If a newer sheet has registered itself since, it stays registered.
    if (s_instance == this) s_instance = nullptr;
}

QirActivitySheet* QirActivitySheet::GetInstance() {
    return s_instance;
}

QirWindowSystem* QirActivitySheet::Windows() const {
    return m_windows ? m_windows : QirWindowSystem::Get();
}

void QirActivitySheet::RegisterLuaFunctions() {
    NuvLuaTypeDatabase::RegisterFunction("ShareSheetChoose", "void", "const char*",
                                         NuvLuaMakeInvoker(&ScriptChoose), "");
}

bool QirActivitySheet::WritePNG(const Image& image, const char* path) {
    // The buffer needs four bytes a pixel, so a 2 by 2 image takes at least 16. The product is
    // computed in size_t, which keeps large sides from overflowing int.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() < size_t(image.width) * image.height * 4)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers the failure of either create call.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Both vectors are made before setjmp, so the error return below it still destroys them.
    std::vector<uint8_t> file;
    std::vector<uint8_t> row(size_t(image.width) * 3);
    // libpng reports an error by jumping back here, from any of the calls that follow.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, &AppendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* source = image.rgba.data() + size_t(y) * image.width * 4;
        // Alpha is dropped: pixel 1 is read from source bytes 4 to 6 and lands in row bytes 3 to
        // 5.
        for (int x = 0; x < image.width; ++x)
            std::copy(source + x * 4, source + x * 4 + 3, row.begin() + x * 3);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The picture is complete in memory by now, so an encoding error never leaves a partial file
    // on disk.
    return NuvFileSystem::WriteFileAtomic(path, file.data(), file.size());
}

void QirActivitySheet::Present(const Items& items, const std::vector<NuvString>& excluded,
                               Completion completion) {
    // This has to come before the members are replaced, so that the earlier completion gets the
    // cancel and not the new one.
    if (m_presented) Choose(NuvString());  // a sheet still open is cancelled first
    m_items = items;
    m_completion = std::move(completion);
    // Stays empty when there is no picture or it cannot be written, which Complete later reads as
    // nothing saved.
    m_savedPath = NuvString();
    if (items.image) {
        if (!NuvFileSystem::DirectoryExists("cache:screenshots"))
            NuvFileSystem::MakeDirectory("cache:screenshots", true);
        // The counter keeps names apart when two pictures are saved within the same second, for
        // example by ending them in _1 and _2.
        const NuvString path(64, "cache:screenshots/zovrun2_%lld_%d.png",
                             static_cast<long long>(std::time(nullptr)), ++m_saved);
        if (WritePNG(*items.image, path.c_str()))
            m_savedPath = path;
        else
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Share sheet: cannot save the picture as %s",
                   path.c_str());
    }
    // Set even when there is no window system, so Choose can still answer the completion.
    m_presented = true;
    QirWindowSystem* windows = Windows();
    if (!windows) return;
    windows->SetForegroundWindowByName(kWindow, 1);
    QirWindow* window = windows->GetForegroundWindow();
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    // Each button is found by a tag equal to its activity name. Visibility is set both ways, so a
    // button hidden for one Present comes back for the next that does not exclude it.
    for (const char* activity :
         {kPostToTwitter, kPostToFacebook, kPostToWeibo, kMessage, kMail, kSaveToCameraRoll}) {
        NuvUINode* button = root ? root->GetFirstChildWithTag(NuvString(activity)) : nullptr;
        if (button)
            button->SetVisible(std::find(excluded.begin(), excluded.end(), NuvString(activity)) ==
                               excluded.end());
    }
}

void QirActivitySheet::Choose(const NuvString& activity) {
    if (!m_presented) return;
    // Cleared before anything else, so a second tap finds nothing open and the completion runs at
    // most once for each Present.
    m_presented = false;
    QirWindowSystem* windows = Windows();
    QirWindow* sheet = windows ? QirWindowSystem::FindWindow(kWindow) : nullptr;
    // The sheet is taken down only while it is in front; another window that has replaced it is
    // left alone.
    if (windows && sheet && windows->GetForegroundWindow() == sheet) windows->SetForegroundWindow(nullptr, 1);
    const bool completed = !activity.empty() && Complete(activity);
    // Moved out before the call because the completion may call Present, which stores a new one
    // that must not be wiped afterwards.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion) completion(activity, completed);
}

bool QirActivitySheet::Complete(const NuvString& activity) {
    if (activity == kSaveToCameraRoll) {
        // The file was written in Present, so this step only tells the player how that went and
        // where the picture is.
        if (m_savedPath.empty()) {
            QirPlatformNotice::Get().Post(Translated("[ID_SHARE_SHEET_NOT_SAVED]"), NuvString(), m_windows);
            return false;
        }
        NuvString where;
        NuvFileSystem::GetPlatformPath(where, m_savedPath.c_str());
        QirPlatformNotice::Get().Post(Translated("[ID_SHARE_SHEET_SAVED]"), where, m_windows);
        return true;
    }
    // No other channel has a service on this platform: nothing goes out.
    const char* label = ChannelLabel(activity);
    QirPlatformNotice::Get().Post(
        FormatTranslatedText(Translated("[ID_SHARE_SHEET_UNAVAILABLE]"), {Translated(label ? label : "")}),
        NuvString(), m_windows);
    return false;
}

const NuvString& QirActivitySheet::TextFor(const NuvString& activity) const {
    // The reference points into m_items, so its text changes with the next Present.
    return activity == kPostToTwitter ? m_items.twitterText : m_items.defaultText;
}
