// The self-signed certificate of the local sites: a CA certificate for 127.0.0.1 and
// localhost, made fresh at each start, so a client trusts exactly the site it was given.
#pragma once

#include <openssl/types.h>

namespace testsite {

// Makes a key and a certificate signed by it; the caller frees both (also on failure).
bool makeLoopbackCertificate(EVP_PKEY*& key, X509*& cert);

} // namespace testsite
