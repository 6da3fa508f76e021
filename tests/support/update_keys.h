#pragma once
// A fresh Ed25519 key pair for a test's own signed update manifests.

#include <openssl/evp.h>

#include <string>

struct KeyPair {
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;
    EVP_PKEY* key = nullptr;
    KeyPair()
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~KeyPair() { EVP_PKEY_free(key); }
    std::string public_b64() const
    {
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &length);
        unsigned char out[64] = {};
        EVP_EncodeBlock(out, raw, static_cast<int>(length));
        return reinterpret_cast<const char*>(out);
    }
    std::string sign_b64(const std::string& payload) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size());
        EVP_MD_CTX_free(ctx);
        unsigned char out[128] = {};
        EVP_EncodeBlock(out, signature, static_cast<int>(length));
        return reinterpret_cast<const char*>(out);
    }
};
