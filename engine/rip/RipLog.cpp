#include "engine/rip/RipLog.h"

#include <openssl/evp.h>

#include <cstdio>

std::string ZylSha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) {
        return std::string();
    }
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string CZylRipLog::Finish() const {
    return m_text + "SHA-256 " + ZylSha256Hex(m_text) + "\n";
}
