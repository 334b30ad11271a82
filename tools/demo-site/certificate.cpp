#include "certificate.h"

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace testsite {
namespace {

bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // With `cert` as both issuer and subject, the "hash" subject key identifier is taken from its
    // own public key.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

} // namespace

bool makeLoopbackCertificate(EVP_PKEY*& key, X509*& cert)
{
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (key == nullptr || cert == nullptr)
        return false;
    // The value 2 means X.509 version 3, which the extensions below need.
    X509_set_version(cert, 2);
    // The current time in seconds serves as the serial number, so certificates made in different
    // seconds differ.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), long(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Magrove local site"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    return addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
        addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
        addExtension(cert, NID_subject_key_identifier, "hash") &&
        addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
        X509_sign(cert, key, EVP_sha256()) > 0;
}

} // namespace testsite
