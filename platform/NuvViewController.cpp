/*
 * Prepares the folders, window and framework, drives the framework's ticks and turns SDL mouse and
 * finger events into touches. LoadView comes first, since it creates the event object that input
 * is fired through; ViewDidLoad then unpauses the pacer, and the first layout completes the
 * framework's start and runs one update. HandleInputEvent has BuildTouchList translate an event,
 * then applies the single-touch rule and fires the matching signal.
 */
#include "NuvViewController.h"

#include <SDL.h>

#include "NuvApplicationParameters.h"
#include "NuvFramework.h"
#include "NuvLog.h"
#include "NuvPlatformFolders.h"
#include "NuvView.h"

namespace
{
// Zero is left free because m_activeSingleTouch uses it for "no touch"; fingers 0 and 1 become 2
// and 3.
constexpr uintptr_t kMouseTouch = 1;

// Finger ids of SDL may be 0; touches need non-zero ids distinct from the mouse.
uintptr_t FingerTouchId(SDL_FingerID finger)
{
    return uintptr_t(finger) + 2;
}
}

NuvViewController::NuvViewController(NuvFramePacer::Clock clock) : m_pacer(clock)
{
    m_pacer.SetFrameInterval(1);
}

NuvViewController::~NuvViewController()
{
    delete m_view;
}

// A window that cannot be opened does not stop the start: m_view stays null and the framework is
// started all the same. The result is that of Start, or 0 without a framework.
int NuvViewController::LoadView(bool openView)
{
    NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    if (parameters)
    {
        parameters->m_bundlePath = (NuvPlatformFolders::GetBundleFolder() + "/").c_str();
        // Failures to create the folders are not fatal; the paths are kept.
        const std::string library = NuvPlatformFolders::GetLibraryFolder();
        // With an empty library folder the paths keep their values; joining would otherwise put
        // the folders at the root of the file system.
        if (!library.empty())
        {
            const std::string privateDocuments = library + "/Private Documents";
            const std::string caches = library + "/Caches";
            NuvPlatformFolders::CreateFolderPath(privateDocuments, 0755);
            NuvPlatformFolders::CreateFolderPath(caches, 0755);
            parameters->m_privateDocumentsPath = (privateDocuments + "/").c_str();
            parameters->m_cachesPath = (caches + "/").c_str();
        }
    }

    NuvPlatformEvents::Create();
    if (openView && !m_view)
    {
        m_view = new NuvView();
        if (!m_view->Create("Zovrun 2", kViewWidth, kViewHeight))
        {
            delete m_view;
            m_view = nullptr;
        }
    }

    NuvFramework* framework = NuvFramework::GetGlobal();
    return framework ? framework->Start() : 0;
}

void NuvViewController::ViewDidLoad()
{
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    // Read once here, so a later change of the parameter has no effect until this runs again.
    m_singleTouch = parameters && parameters->m_singleTouch;
    m_pacer.SetPaused(false);
}

bool NuvViewController::ViewDidLayoutSubviews()
{
    if (m_laidOut)
        return false;
    // Set before the framework is looked up, so a start that fails is not tried again by later
    // layouts. True is returned only by the layout that ran the first update.
    m_laidOut = true;
    NuvFramework* framework = NuvFramework::GetGlobal();
    if (!framework)
        return false;
    framework->PostStart();
    if (!framework->IsInitialised())
        return false;
    Update();
    return true;
}

void NuvViewController::Update()
{
    if (NuvFramework* framework = NuvFramework::GetGlobal())
        framework->Tick();
    ++m_updateCount;
}

void NuvViewController::BuildTouchList(const SDL_Event& event, NuvPlatformEvents::TouchList& out)
{
    out.clear();
    float scale = m_view ? m_view->GetContentScale() : 1.0f;
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    // Any override above -1 replaces the view's scale, 0 included; -1 or less leaves it in force.
    if (parameters && parameters->m_contentScaleOverride > -1.0f)
        scale = parameters->m_contentScaleOverride;

    NuvPlatform::Touch touch;
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // SDL can also report a finger as a mouse with this id; taking both would deliver the same
        // touch twice.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            return;
        touch.touch = kMouseTouch;
        touch.x = float(event.button.x) * scale;
        touch.y = float(event.button.y) * scale;
        // SDL stamps events in milliseconds, touches carry seconds: 1500 becomes 1.5.
        touch.timestamp = double(event.button.timestamp) / 1000.0;
        touch.tapCount = event.button.clicks;
        break;
    case SDL_MOUSEMOTION:
        // The state holds the buttons down during the motion, so a mouse moving without the left
        // button is no touch.
        if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK))
            return;
        touch.touch = kMouseTouch;
        touch.x = float(event.motion.x) * scale;
        touch.y = float(event.motion.y) * scale;
        touch.timestamp = double(event.motion.timestamp) / 1000.0;
        touch.tapCount = 1;
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    {
        // Finger positions come normalised to the window.
        int width = kViewWidth, height = kViewHeight;
        if (m_view)
            m_view->GetDrawableSize(width, height);
        touch.touch = FingerTouchId(event.tfinger.fingerId);
        // The drawable's size is already in pixels, so the content scale is not applied: 0.5
        // across a width of 2272 is 1136.
        touch.x = event.tfinger.x * float(width);
        touch.y = event.tfinger.y * float(height);
        touch.timestamp = double(event.tfinger.timestamp) / 1000.0;
        touch.tapCount = 1;
        break;
    }
    default:
        return;
    }

    auto last = m_lastPositions.find(touch.touch);
    const bool begins = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_FINGERDOWN;
    // A beginning touch, or one with no stored position, takes its own position as the previous
    // one, so that it starts with no movement.
    if (!begins && last != m_lastPositions.end())
    {
        touch.previousX = last->second.first;
        touch.previousY = last->second.second;
    }
    else
    {
        touch.previousX = touch.x;
        touch.previousY = touch.y;
    }
    const bool ends = event.type == SDL_MOUSEBUTTONUP || event.type == SDL_FINGERUP;
    // Erased only after the previous position was read, so the end still reports its last step.
    if (ends)
        m_lastPositions.erase(touch.touch);
    else
        m_lastPositions[touch.touch] = {touch.x, touch.y};
    out.push_back(touch);
}

// True means the event was a touch, even if single-touch mode held it back or there was no event
// object to fire it; false leaves it to the caller.
bool NuvViewController::HandleInputEvent(const SDL_Event& event)
{
    NuvPlatformEvents::TouchList touches;
    BuildTouchList(event, touches);
    if (touches.empty())
        return false;
    const uintptr_t id = touches[0].touch;
    const bool begins = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_FINGERDOWN;
    const bool ends = event.type == SDL_MOUSEBUTTONUP || event.type == SDL_FINGERUP;
    // One touch at a time in single-touch mode: others are not delivered.
    if (m_singleTouch)
    {
        if (begins && m_activeSingleTouch != 0 && m_activeSingleTouch != id)
            return true;
        // A finger refused at its beginning stays refused until it is lifted. If finger id 2 goes
        // down while the mouse (1) is active, its moves are dropped even after the mouse is
        // released, as the active id is then 0, not 2.
        if (!begins && m_activeSingleTouch != id)
            return true;
        if (begins)
            m_activeSingleTouch = id;
        // Frees the slot for the next touch; this end itself is still delivered below.
        if (ends)
            m_activeSingleTouch = 0;
    }
    NuvPlatformEvents* events = NuvPlatformEvents::Get();
    if (!events)
        return true;
    if (begins)
        events->OnTouchesBegan.Fire(touches);
    else if (ends)
        events->OnTouchesEnded.Fire(touches);
    else
        events->OnTouchesMoved.Fire(touches);
    return true;
}
