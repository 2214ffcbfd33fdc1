#pragma once
// What the count-downs of the end-of-wish windows share: the digit a clock
// shows (steps times the remaining fraction of its duration, rounded down),
// the digit written and animated on its text node, and the node look-ups
// they use (a missing node gives null, and null in gives null out).
//
//     const int before = CountdownDigit(remaining, 5.0f, 5);
//     ShowCountdownDigit(windows, Tagged(root, "CountdownText"), before);

class NuvUINode;
class QirWindowSystem;

int CountdownDigit(float remaining, float duration, int steps);
// Takes dt off the remaining time; when the digit changed, plays the
// count-down sound and answers true with the new digit in digit.
bool AdvanceCountdown(float& remaining, float dt, float duration, int steps, int& digit);
// Sets the text node's text to the digit, stops its animations and plays
// "countdown_anim" on it; nothing for a null node.
void ShowCountdownDigit(QirWindowSystem* windows, NuvUINode* text, int digit);
// Stops the node's animations and plays the named one.
void RestartAnimation(QirWindowSystem* windows, NuvUINode* node, const char* animation);

// The first descendant tagged so, depth-first.
NuvUINode* Tagged(NuvUINode* node, const char* tag);
// The node at the "/"-separated path below the node.
NuvUINode* ChildAt(NuvUINode* node, const char* path);
