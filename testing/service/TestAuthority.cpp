// The service's own test certificate authority, made with OpenSSL.
#include "testing/service/TestAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace murrex::testing {

namespace {

// One deleter with an overload per OpenSSL type, so that Owned works for each of them and every
// early return frees what was made so far.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template<typename T>
using Owned = std::unique_ptr<T, Free>;

Owned<EVP_PKEY> newKey()
{
    return Owned<EVP_PKEY>(EVP_EC_gen("P-256"));
}

// Builds the extension from OpenSSL's configuration syntax. The context supplies the certificates
// that values such as "hash" and "keyid" are computed from, so the subject's public key must be
// set before this is called. X509_add_ext stores a copy, which is why ext is still freed here.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool randomSerial(X509* cert)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // With the top bit clear the serial is below 2^127, and its DER form needs no extra leading
    // zero byte.
    bytes[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn)
        return false;
    bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

// Makes and signs a certificate for key. Without an issuer it signs itself: the certificate acts
// as its own signer and key also makes the signature. Returns null when a checked step fails.
Owned<X509> newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority)
{
    Owned<X509> cert(X509_new());
    // Version numbers count from zero, so 2 means X.509 v3, the version that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !randomSerial(cert.get()))
        return nullptr;
    // Starting an hour in the past lets a client whose clock runs slightly behind accept the
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("murrex-service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The subject must be complete by now, since a self-signed certificate copies its own subject
    // as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // The order across the two kinds matters: "keyid:always" copies the issuer's subject key
    // identifier and fails if there is none, so the authority must carry that extension before a
    // server certificate is made. Clients match the host they dialled against the alternative
    // names, where addresses need IP entries.
    bool ok = authority
        ? addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
            && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash")
        : addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature")
            && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth")
            && addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost")
            && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers all the fields set above.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return nullptr;
    return cert;
}

// Runs one PEM writer on a memory BIO and copies the text out, since the data pointer belongs to
// the BIO and dies with it. An empty result means failure, which make() checks for.
std::string pem(const std::function<int(BIO*)>& write)
{
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, size_t(size)) : std::string();
}

}

// The authority's certificate has to exist first, as the server's takes its issuer name and key
// identifier from it. The authority's key is not part of the result and is freed on return, so
// nothing more can be signed under this authority afterwards.
std::optional<TestAuthority> TestAuthority::make(std::string* error)
{
    auto fail = [error](const char* why) -> std::optional<TestAuthority> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    auto caKey = newKey();
    auto serverKey = newKey();
    if (!caKey || !serverKey)
        return fail("cannot make the test authority's keys");
    auto ca = newCertificate(caKey.get(), "murrex-service test authority", nullptr, nullptr, true);
    if (!ca)
        return fail("cannot make the test authority's certificate");
    auto server = newCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), false);
    if (!server)
        return fail("cannot make the payment host's certificate");
    TestAuthority authority;
    authority.caCertificatePem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });
    authority.serverCertificatePem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
    // No cipher is given, so the key is written unencrypted and loads without a passphrase.
    authority.serverKeyPem = pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    if (authority.caCertificatePem.empty() || authority.serverCertificatePem.empty() || authority.serverKeyPem.empty())
        return fail("cannot write the test authority's files");
    return authority;
}

}
