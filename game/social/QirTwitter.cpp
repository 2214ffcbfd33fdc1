/*
 * Joins text and link, hands them to the compose page and turns the page's completion into one of
 * two events, TweetSent or TweetCancelled. Script functions are free functions, so they reach the
 * object through g_instance; with no instance a script's post is dropped.
 */
#include "QirTwitter.h"

#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "QirTweetComposePage.h"

namespace {
QirTwitter* g_instance = nullptr;

void ScriptPostToFeed(const NuvString& text, const NuvString& link) {
    if (g_instance) g_instance->PostToFeed(text, link);
}

// Every system this game runs on has the compose sheet; no account is checked.
bool ScriptIsTwitterAccountAvailable() {
    return QirTwitter::IsAccountAvailable();
}
}  // namespace

QirTwitter::QirTwitter(QirTweetComposePage* page) : m_page(page) {
    g_instance = this;
}

QirTwitter::~QirTwitter() {
    // A later instance may have replaced this one, and its pointer must stay.
    if (g_instance == this) g_instance = nullptr;
    // Queued completions capture this object, so they must not outlive it.
    m_page->DropAnswers();
    TweetSent.Clear();
    TweetCancelled.Clear();
}

QirTwitter* QirTwitter::GetInstance() {
    return g_instance;
}

void QirTwitter::PostToFeed(const NuvString& text, const NuvString& link) {
    m_page->Present(text + " " + link, [this](QirTweetComposePage::Result result) {
        if (result == QirTweetComposePage::CANCELLED)
            TweetCancelled.Fire();
        else
            TweetSent.Fire();
        m_page->Dismiss();
    });
}

void QirTwitter::RegisterLuaFunctions() {
    NuvLuaTypeDatabase::RegisterFunction("TWPostToFeed", "void", "string&,string&",
                                         NuvLuaMakeInvoker(&ScriptPostToFeed), "");
    NuvLuaTypeDatabase::RegisterFunction("TWIsTwitterAccountAvailable", "bool", "void",
                                         NuvLuaMakeInvoker(&ScriptIsTwitterAccountAvailable), "");
}
