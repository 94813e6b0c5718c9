/*
 * Makes short-lived X.509 certificates for TLS tests. makeCertificate() builds the part common to
 * both kinds, with a new key, a random serial, a validity period and names; authority() and
 * server() then add their extensions and sign last, because the signature covers all that came
 * before. A server certificate needs an issuer that still holds its private key. Failures surface
 * as exceptions through check().
 */
#include "TestCertificatePrivate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace ostrel::testing {

namespace {

// Turns a failed OpenSSL call into an exception. Raw objects must be freed before a check that can
// throw, which is why callers often store the outcome first.
void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("TestCertificate: ") + what + " failed");
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value)
{
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "making an extension");
    // X509_add_ext stores a copy, so the extension made here is freed whether or not adding it
    // worked.
    int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "adding an extension");
}

// A null issuer makes the certificate name itself as issuer. The result is not yet signed.
TestCertificate makeCertificate(const std::string& commonName, const TestCertificate* issuer)
{
    TestCertificate result;
    result.key.reset(EVP_EC_gen("P-256"));
    check(result.key != nullptr, "key generation");
    result.certificate.reset(X509_new());
    X509* certificate = result.certificate.get();
    check(certificate != nullptr, "X509_new");
    // Versions count from zero in the encoding, so 2 means X.509 version 3, the one that allows
    // extensions.
    check(X509_set_version(certificate, 2) == 1, "X509_set_version");

    unsigned char serial[8];
    check(RAND_bytes(serial, sizeof serial) == 1, "RAND_bytes");
    // Clearing the top bit, as in 0xff becoming 0x7f, keeps the serial within eight bytes when
    // encoded; otherwise a zero byte would be put in front to keep it positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number != nullptr, "BN_bin2bn");
    bool serialSet = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    check(serialSet, "serial number");

    // Valid from an hour ago to a day ahead, so a clock that is slightly behind still accepts it.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600) != nullptr, "notAfter");
    check(X509_set_pubkey(certificate, result.key.get()) == 1, "X509_set_pubkey");
    X509_NAME* subject = X509_get_subject_name(certificate);
    check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
              reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1, "subject");
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    check(X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate)) == 1, "issuer");
    return result;
}

}

TestCertificate TestCertificate::authority(const std::string& commonName)
{
    TestCertificate result = makeCertificate(commonName, nullptr);
    X509* certificate = result.certificate.get();
    X509V3_CTX context;
    // With no configuration database, each extension value must be complete in itself.
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, as it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    addExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    // "hash" derives the identifier from the public key, which makeCertificate() has already set.
    addExtension(certificate, context, NID_subject_key_identifier, "hash");
    // X509_sign returns the size of the signature, so success is any value above zero, not just 1.
    check(X509_sign(certificate, result.key.get(), EVP_sha256()) > 0, "signing");
    return result;
}

TestCertificate TestCertificate::server(const std::string& subjectAltNames, const TestCertificate& issuer)
{
    TestCertificate result = makeCertificate("Test server", &issuer);
    X509* certificate = result.certificate.get();
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer.certificate.get(), certificate, nullptr, nullptr, 0);
    addExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(certificate, context, NID_ext_key_usage, "serverAuth");
    addExtension(certificate, context, NID_subject_key_identifier, "hash");
    // This copies the issuer's subject key identifier and fails if there is none, so the issuer
    // must carry that extension, as those from authority() do.
    addExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
    addExtension(certificate, context, NID_subject_alt_name, subjectAltNames.c_str());
    // The issuer's key signs, not the new one; the server keeps its own key for the handshake.
    check(X509_sign(certificate, issuer.key.get(), EVP_sha256()) > 0, "signing");
    return result;
}

void TestCertificate::writePem(const std::filesystem::path& file) const
{
    BIO* output = BIO_new_file(file.c_str(), "w");
    check(output != nullptr, "opening the PEM file");
    bool written = PEM_write_bio_X509(output, certificate.get()) == 1;
    // Freed before the check, so that a failed write does not leak the open file.
    BIO_free(output);
    check(written, "writing the PEM file");
}

}
