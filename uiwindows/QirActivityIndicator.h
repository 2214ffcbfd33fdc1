#pragma once
// The activity spinner: a ring of dots that turns over every window while the
// game waits for something (a store's answer, a loading screen, a loading
// popup). Anything on the main thread shows or stops it; the window system
// owns the drawn ring, places it and turns it every frame.
//
//     QirActivityIndicator::Show(true, 0.55f);   // centred at 55% of the height
//     ...
//     QirActivityIndicator::Show(false);
//
// The ring lies in the top root window, above the popups, and takes no
// touches. Its picture is the texture "ui_spinner"; until that texture is
// loaded the spinner is shown but nothing is drawn.

class NuvUIImage;
class NuvUINode;

class QirActivityIndicator {
public:
    // Turns a step of kStepDegrees kStepsPerSecond times a second.
    static constexpr float kStepsPerSecond = 12.0f;
    static constexpr float kStepDegrees = 30.0f;
    // Side of the ring in UI pixels; its render layer (above the popups').
    static constexpr float kSide = 48.0f;
    static constexpr int kRenderLayer = 100;

    // Shows the spinner centred across the screen at fraction x the screen's
    // height (0 top, 1 bottom), or stops it (the fraction is then kept).
    static void Show(bool show, float heightFraction = 0.0f);
    static bool IsShown();
    static float GetFraction();

    // The drawn ring, added to root (which owns it from then on).
    explicit QirActivityIndicator(NuvUINode* root);
    QirActivityIndicator(const QirActivityIndicator&) = delete;
    QirActivityIndicator& operator=(const QirActivityIndicator&) = delete;

    // Follows Show: visible or not, placed in its root (the screen's safe
    // zone, as every window), and turned by seconds.
    void Update(float seconds);
    NuvUIImage* GetNode() const { return m_image; }
    // Lets go of the picture (hidden, or before the textures are unloaded);
    // the next shown frame finds it again.
    void ReleaseTexture();

private:
    NuvUIImage* m_image;
    float m_turning = 0.0f;
};
