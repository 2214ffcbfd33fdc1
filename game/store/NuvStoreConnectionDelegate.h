#pragma once
// Receiver of a finished JSON request: the parsed response, or no tree and an
// error text (a non-empty error also means failure) with a detail text.

#include "NuvString.h"

class NuvParseTree;

class NuvStoreConnectionDelegate {
public:
    virtual ~NuvStoreConnectionDelegate() = default;
    virtual void OnConnectionFinished(const NuvParseTree* tree, const NuvString& error,
                                      const NuvString& detail) = 0;
};
