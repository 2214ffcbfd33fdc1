// This platform's tweet compose sheet. There is no Twitter account on this
// platform: the sheet sends the tweet (logged) unless a script tells it to
// answer cancelled. The result arrives on the next Pump (main thread, once per
// frame), like the platform sheet's completion, and the platform notice
// (QirPlatformNotice) says it: the tweet sent, or no account to send it.
#pragma once

#include <deque>
#include <functional>

#include "NuvString.h"

class QirTweetComposePage {
public:
    enum Result { CANCELLED = 0, DONE = 1 };
    typedef std::function<void(Result)> Completion;

    void SetScriptedResult(Result result) { m_result = result; }
    // Shows the sheet with its initial text.
    void Present(const NuvString& initialText, Completion completion);
    void Dismiss();
    void Pump();
    // Forgets a result not delivered yet (its receiver is going away).
    void DropAnswers() { m_answers.clear(); }

    bool IsPresented() const { return m_presented; }
    const NuvString& GetInitialText() const { return m_initialText; }

private:
    Result m_result = DONE;
    bool m_presented = false;
    NuvString m_initialText;
    std::deque<std::function<void()>> m_answers;
};
