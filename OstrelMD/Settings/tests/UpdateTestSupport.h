/*
 * Makes real Ed25519 keys and signatures for tests by running openssl and base64 in a temporary
 * folder. The constructor leaves the private key there as key.pem, and later signing reads it, so
 * the folder must live as long as the object.
 */
#pragma once

#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <string>

namespace ostrel::testing {

// An Ed25519 key pair made with the openssl command, and signatures made by it, in base64.
class SigningKey {
public:
    SigningKey()
    {
        auto made = runProgram(m_folder.path(), { "openssl", "genpkey", "-algorithm", "ed25519", "-out", "key.pem" });
        EXPECT_EQ(made.status, 0) << made.errors;
        auto der = runProgram(m_folder.path(), { "openssl", "pkey", "-in", "key.pem", "-pubout", "-outform", "DER" });
        EXPECT_EQ(der.status, 0) << der.errors;
        // The DER form ends with the 32 raw key bytes, after a 12-byte header in its 44 bytes.
        // Shorter output, as after a failed command, gives an empty key.
        m_rawPublicKey = der.output.size() >= 32 ? der.output.substr(der.output.size() - 32) : std::string();
    }

    const std::string& rawPublicKey() const { return m_rawPublicKey; }
    std::string publicKeyBase64() const { return base64(m_rawPublicKey); }

    std::string sign(const std::string& data) const
    {
        m_folder.write("data", data);
        auto signed_ = runProgram(m_folder.path(),
            { "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", "key.pem", "-in", "data", "-out", "signature" });
        EXPECT_EQ(signed_.status, 0) << signed_.errors;
        // Without -w0 the 88 characters would be wrapped at 76, and strict decoding refuses line
        // breaks.
        return trimmed(runProgram(m_folder.path(), { "base64", "-w0", "signature" }).output);
    }

    std::string base64(const std::string& bytes) const
    {
        return trimmed(runProgram(m_folder.path(), { "base64", "-w0" }, bytes).output);
    }

private:
    static std::string trimmed(std::string text)
    {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    TemporaryFolder m_folder;
    std::string m_rawPublicKey;
};

}
