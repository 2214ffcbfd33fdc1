// The signed envelope of an online request: a JSON object with exactly the
// members "key" (the application key), "hash" (the HMAC-SHA1 of the message
// text as 40 lower-case hex digits) and "msg" (the message, inserted
// unchanged), in that order and without white space. The client writes it and
// the game's server opens it, both through this class.
//
//     NuvString body = VantrySignedEnvelope::Head(appKey, hash) + json + "}";
//     std::string key, hash;
//     std::string_view msg;
//     if (VantrySignedEnvelope::Open(body, key, hash, msg)) ...  // msg == json
#pragma once

#include <string>
#include <string_view>

#include "NuvString.h"

class VantrySignedEnvelope {
public:
    // The envelope up to the message: {"key":<key>,"hash":<hash>,"msg":
    static NuvString Head(const NuvString& applicationKey, const NuvString& hash);
    // The client's quoting of the key and the hash: an empty text becomes "";
    // a text that starts with a double quote, "[" or "{" stands as it is; any
    // other is put in double quotes without escaping.
    static NuvString Quote(const NuvString& text);
    // Splits an envelope the client wrote; false when the body has another
    // shape (the key and the hash must be plain quoted texts without escapes).
    static bool Open(std::string_view body, std::string& key, std::string& hash, std::string_view& message);
    // True when the bytes are one JSON object and nothing else but blanks
    // (brackets balanced outside strings): what either side accepts as a
    // message or an answer before parsing it.
    static bool IsOneJSONObject(std::string_view text);
};
