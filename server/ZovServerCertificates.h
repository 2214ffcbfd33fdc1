// The certificates of a server that has no operator's certificate: an
// authority of its own, made at the first start and kept in the data folder
// ("ca.pem", and "ca.key" readable by its owner only), and a certificate for
// the addresses clients reach the server by, which it signs at every start.
// Clients trust ca.pem.
//
//     ZovServerCertificates certificates;
//     if (certificates.Prepare(folder, {"127.0.0.1", "games.example.org"}))
//         server = new SSLServer(certificates.Certificate(), certificates.Key());
#pragma once

#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

class ZovServerCertificates {
public:
    ZovServerCertificates() = default;
    ~ZovServerCertificates();
    ZovServerCertificates(const ZovServerCertificates&) = delete;
    ZovServerCertificates& operator=(const ZovServerCertificates&) = delete;

    // Loads the folder's authority (or makes it when there is none) and signs
    // a fresh certificate for the names (IP addresses or host names; an IPv6
    // address without brackets; 127.0.0.1 brings localhost).
    // False, with the reason logged, when the files cannot be read or written
    // or OpenSSL fails; a damaged authority is not replaced (its clients
    // would stop trusting the server), the start fails instead.
    bool Prepare(const std::string& folder, const std::vector<std::string>& names);

    // An operator's certificate and key (PEM files) instead; false, with the
    // reason logged (which file cannot be read, holds no PEM certificate or
    // key, or that they do not belong together).
    bool Load(const std::string& certificateFile, const std::string& keyFile);

    X509* Certificate() const { return m_cert; }
    EVP_PKEY* Key() const { return m_key; }
    const std::string& AuthorityFile() const { return m_caFile; }

private:
    bool LoadOrMakeAuthority(const std::string& folder);

    EVP_PKEY* m_caKey = nullptr;
    X509* m_caCert = nullptr;
    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    std::string m_caFile;
};
