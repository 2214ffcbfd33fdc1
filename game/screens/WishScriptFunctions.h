#pragma once
// The results screens' functions of the "GA" group: the active wish and the
// scores, the wish transitions and timers, the continue popup's timer and
// cost, retrying a wish, the fourth wish, the next wish or the goals screen,
// and the friend the total overtook on the friends' leaderboard.
//
//     RegisterWishScriptFunctions();   // by RegisterGameScriptFunctions
//     -- Lua: if GACanAffordToRetryWish() then GARetryWish() end  GAGetWishScore(best)

void RegisterWishScriptFunctions();
