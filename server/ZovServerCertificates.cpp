/*
 * Makes or reads X.509 certificates and keys with OpenSSL and holds them for the server. Prepare
 * has LoadOrMakeAuthority fill m_caKey and m_caCert, from the folder or newly generated, and then
 * signs with them a server certificate that is kept in memory only. Load instead fills m_cert and
 * m_key from two given files and leaves the authority members alone. The destructor frees all
 * four, so the raw pointers handed out end with the object.
 */
#include "ZovServerCertificates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "NuvLog.h"

namespace {

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Without an issuer the certificate stands as its own. The "hash" of the subject key
    // identifier is computed from this certificate's public key, so X509_set_pubkey must have run
    // before.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A certificate for key, signed by issuerKey (self-signed without an issuer).
X509* MakeCertificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const char* commonName,
                      const std::string& altName, long days) {
    X509* cert = X509_new();
    if (!cert) return nullptr;
    // The field counts from zero: 2 means version 3, which extensions need.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof(serial));
    // With the top bit clear the serial encodes as a positive integer in at most 16 bytes;
    // otherwise a leading zero byte would be added.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    // Starting an hour back lets a client whose clock is slightly behind accept a new certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    // The offset is in seconds: 397 days give 34300800.
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * days);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // A verifier finds the signer by this name, so it must equal the issuer's subject. A
    // self-signed certificate uses its own, which is why the CN is added first.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    if (!issuer) {
        AddExtension(cert, nullptr, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        AddExtension(cert, nullptr, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert, nullptr, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert, issuer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert, issuer, NID_subject_alt_name, altName.c_str());
        AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension set above. The
    // result is the signature's size, 0 on failure.
    if (X509_sign(cert, issuerKey, EVP_sha256()) <= 0) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

// Writes a sibling ".tmp" file, syncs it and renames it over path, so that a failed write leaves
// what path held before. The write callback must return 1 for success, as the PEM_write functions
// do.
bool WritePem(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write) {
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    // From here the stream owns fd and fclose closes it; only when fdopen fails is fd closed by
    // hand.
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        return false;
    }
    const bool written = write(file) == 1;
    const bool closed = fflush(file) == 0 && fsync(fileno(file)) == 0;
    fclose(file);
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

ZovServerCertificates::~ZovServerCertificates() {
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
    X509_free(m_caCert);
    EVP_PKEY_free(m_caKey);
}

bool ZovServerCertificates::LoadOrMakeAuthority(const std::string& folder) {
    m_caFile = folder + "/ca.pem";
    const std::string keyFile = folder + "/ca.key";
    const bool hasCert = access(m_caFile.c_str(), F_OK) == 0;
    const bool hasKey = access(keyFile.c_str(), F_OK) == 0;
    // One file alone is enough to take the loading branch, so a lone ca.key or ca.pem ends in the
    // error below and is not overwritten by a new pair.
    if (hasCert || hasKey) {
        FILE* certIn = fopen(m_caFile.c_str(), "r");
        FILE* keyIn = fopen(keyFile.c_str(), "r");
        if (certIn) m_caCert = PEM_read_X509(certIn, nullptr, nullptr, nullptr);
        if (keyIn) m_caKey = PEM_read_PrivateKey(keyIn, nullptr, nullptr, nullptr);
        if (certIn) fclose(certIn);
        if (keyIn) fclose(keyIn);
        if (!m_caCert || !m_caKey || X509_check_private_key(m_caCert, m_caKey) != 1) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR,
                   "ZovServerCertificates: the authority in %s is damaged or incomplete (ca.pem, ca.key); "
                   "remove both to make a new one",
                   folder.c_str());
            return false;
        }
        return true;
    }
    m_caKey = EVP_EC_gen("P-256");
    m_caCert = m_caKey
                   ? MakeCertificate(m_caKey, nullptr, m_caKey, "Zovrun 2 local server authority", "", 3650)
                   : nullptr;
    if (!m_caCert) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerCertificates: no authority could be made");
        return false;
    }
    const bool keyWritten = WritePem(keyFile, 0600, [&](FILE* file) {
        return PEM_write_PrivateKey(file, m_caKey, nullptr, nullptr, 0, nullptr, nullptr);
    });
    const bool certWritten =
        keyWritten && WritePem(m_caFile, 0644, [&](FILE* file) { return PEM_write_X509(file, m_caCert); });
    if (!certWritten) {
        // A key left without its certificate would make the next start report a damaged authority;
        // with it gone, that start can make a new pair.
        unlink(keyFile.c_str());
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerCertificates: cannot write the authority into %s",
               folder.c_str());
        return false;
    }
    NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_INFO, "ZovServerCertificates: made a new authority %s",
           m_caFile.c_str());
    return true;
}

bool ZovServerCertificates::Prepare(const std::string& folder, const std::vector<std::string>& names) {
    if (!LoadOrMakeAuthority(folder)) return false;
    std::string altNames;
    for (const std::string& name : names) {
        unsigned char ip[16];
        const bool isAddress =
            inet_pton(AF_INET, name.c_str(), ip) == 1 || inet_pton(AF_INET6, name.c_str(), ip) == 1;
        std::string entry = (isAddress ? "IP:" : "DNS:") + name;
        if (name == "127.0.0.1") entry += ",DNS:localhost";
        // The added commas make whole entries compare: "DNS:a.org" is not found within
        // "DNS:a.org.uk". An empty name is skipped, since it would give a bare "DNS:".
        if (name.empty() || ("," + altNames + ",").find("," + entry + ",") != std::string::npos) continue;
        altNames += (altNames.empty() ? "" : ",") + entry;
    }
    m_key = EVP_EC_gen("P-256");
    // When no name yields an entry, no certificate is made and the call fails.
    m_cert = m_key && !altNames.empty()
                 ? MakeCertificate(m_key, m_caCert, m_caKey, "Zovrun 2 local server", altNames, 397)
                 : nullptr;
    if (!m_cert) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerCertificates: no certificate for %s",
               altNames.c_str());
        return false;
    }
    return true;
}

bool ZovServerCertificates::Load(const std::string& certificateFile, const std::string& keyFile) {
    FILE* certIn = fopen(certificateFile.c_str(), "r");
    // Saved at once because the second fopen may change errno; it has a meaning only when certIn
    // is null.
    const int certError = errno;
    FILE* keyIn = fopen(keyFile.c_str(), "r");
    const int keyError = errno;
    if (certIn) m_cert = PEM_read_X509(certIn, nullptr, nullptr, nullptr);
    if (keyIn) m_key = PEM_read_PrivateKey(keyIn, nullptr, nullptr, nullptr);
    if (certIn) fclose(certIn);
    if (keyIn) fclose(keyIn);
    std::string fault;
    // The tests run from opening to parsing to matching, so the earliest cause is reported and the
    // last one has both objects at hand.
    if (!certIn)
        fault = "cannot read the certificate file " + certificateFile + " (" + std::strerror(certError) + ")";
    else if (!keyIn)
        fault = "cannot read the key file " + keyFile + " (" + std::strerror(keyError) + ")";
    else if (!m_cert)
        fault = "the certificate file " + certificateFile + " holds no PEM certificate";
    else if (!m_key)
        fault = "the key file " + keyFile + " holds no PEM private key";
    else if (X509_check_private_key(m_cert, m_key) != 1)
        fault = "the key " + keyFile + " does not belong to the certificate " + certificateFile;
    if (!fault.empty()) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "ZovServerCertificates: %s", fault.c_str());
        return false;
    }
    return true;
}
