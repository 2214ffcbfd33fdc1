// Posts a tweet through the platform's compose sheet and reports whether it
// was sent or cancelled. Listeners subscribe before PostToFeed and remove
// themselves in their handlers.
//
//     twitter->TweetSent.AddMethod(this, &Share::OnSent);
//     twitter->PostToFeed("I scored 1200", "https://example.org/zovrun");
#pragma once

#include "NuvEvent.h"
#include "NuvString.h"

class QirTweetComposePage;

class QirTwitter {
public:
    // The page is borrowed; the constructor publishes the instance.
    explicit QirTwitter(QirTweetComposePage* page);
    virtual ~QirTwitter();
    QirTwitter(const QirTwitter&) = delete;
    QirTwitter& operator=(const QirTwitter&) = delete;

    static QirTwitter* GetInstance();
    // Whether an account can post here (the compose page always can).
    static bool IsAccountAvailable() { return true; }

    // The sheet starts with the text, one space and the link.
    void PostToFeed(const NuvString& text, const NuvString& link);

    // "TW*" script functions.
    static void RegisterLuaFunctions();

    NuvEvent<> TweetSent;
    NuvEvent<> TweetCancelled;

private:
    QirTweetComposePage* m_page;
};
