#pragma once
// Device and advertising identifiers and their digests.

#include <cstddef>
#include <cstdint>

#include "NuvString.h"

class NuviOSDeviceIdentifierTools {
public:
    // SHA-1 of the text's bytes as 40 lower-case hex digits.
    static NuvString SHA1Digest(const char* text);
    static NuvString SHA1Digest(const void* bytes, size_t count);
    // MD5 of the text's bytes as 32 lower-case hex digits.
    static NuvString MD5Digest(const char* text);
    // The hardware address of the first network interface that has one, as
    // "%02X:%02X:%02X:%02X:%02X:%02X"; when none can be read, the reason text.
    static NuvString getMacAddress();
    // SHA-1 of the six raw address bytes; empty when the address cannot be read.
    static NuvString getStandardODIN1();

    // The six address bytes; false when no interface has one.
    static bool ReadMacAddress(uint8_t out[6], NuvString& reason);
};

// The vendor identifier: a UUID made once and kept in the private documents
// folder; empty without that folder.
NuvString NuvGetIdentifierForVendor();
// Empty: this platform has no advertising identifier.
NuvString NuvGetAdvertisingIdentifier();
NuvString NuvGetMacAddressHash();
NuvString NuvGetOdin1();
// The per-device identifier shared by every program of this machine: the
// SHA-1 of the system's machine id; empty when there is none.
NuvString NuvGetOpenUdid();

// A fresh random UUID text ("XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX", upper case).
NuvString NuvMakeUUID();
// The vendor identifier kept in folder (made and stored when absent or
// malformed, a malformed file logged as replaced); empty when it cannot be
// stored. Stored through the engine file system's "fs" mount.
NuvString NuvGetIdentifierForVendorIn(const char* folder);
