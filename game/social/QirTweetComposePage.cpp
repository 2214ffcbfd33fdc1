/*
 * Queues, for each Present, an answer that holds the completion and the result scripted at that
 * moment; Pump later runs the queued answers in order.
 */
#include "QirTweetComposePage.h"

#include "NuvLog.h"
#include "QirPlatformNotice.h"

void QirTweetComposePage::Present(const NuvString& initialText, Completion completion) {
    m_presented = true;
    m_initialText = initialText;
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "QirTweetComposePage: compose \"%s\": %s", initialText.c_str(),
           m_result == DONE ? "sent" : "cancelled");
    const Result result = m_result;
    m_answers.push_back([completion, result] {
        // What the sheet would have shown: the tweet gone, or no account to send it.
        QirPlatformNotice::Get().PostKey(result == DONE ? "[ID_TWEET_SENT]" : "[ID_TWEET_NO_ACCOUNT]");
        completion(result);
    });
}

void QirTweetComposePage::Dismiss() {
    m_presented = false;
}

void QirTweetComposePage::Pump() {
    // Emptying the queue first lets a completion call Present again without disturbing this loop;
    // that new answer waits for the next Pump.
    std::deque<std::function<void()>> due;
    due.swap(m_answers);
    for (std::function<void()>& answer : due) answer();
}
