#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ostrel::testing {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePointer = std::unique_ptr<X509, CertificateDeleter>;

// A key and its certificate, made fresh for one test run.
struct TestCertificate {
    KeyPointer key;
    CertificatePointer certificate;

    // A self-signed certificate authority.
    static TestCertificate authority(const std::string& commonName);
    // A server certificate for `subjectAltNames` (OpenSSL syntax: "IP:127.0.0.1,DNS:localhost"),
    // signed by `issuer`.
    static TestCertificate server(const std::string& subjectAltNames, const TestCertificate& issuer);

    void writePem(const std::filesystem::path& file) const;
};

}
