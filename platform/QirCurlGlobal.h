#pragma once
// The process's one libcurl initialisation. Everything that uses libcurl (the
// store's downloads, the online client) calls QirCurlGlobal::Ensure() before its
// first easy or multi handle; the first call initialises, later calls do nothing.
// libcurl's global state is released at process exit.
//
//     if (!QirCurlGlobal::Ensure()) return false;  // logged already
//     CURLM* multi = curl_multi_init();

class QirCurlGlobal {
public:
    // True when libcurl is initialised (now or earlier); false (with an error
    // log, once) when its initialisation failed.
    static bool Ensure();
};
