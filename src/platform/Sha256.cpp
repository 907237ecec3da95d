#include "Sha256.h"

#include <QIODevice>
#include <openssl/evp.h>

Sha256::Sha256() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
    EVP_MD_free(md_);
}

bool Sha256::Begin() {
    return md_ && context_ && EVP_DigestInit_ex(context_, md_, nullptr) == 1;
}

bool Sha256::Add(QByteArrayView part) {
    return EVP_DigestUpdate(context_, part.data(), std::size_t(part.size())) == 1;
}

QByteArray Sha256::End(bool ok) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context_, digest, &length) == 1;
    return ok ? QByteArray(reinterpret_cast<const char*>(digest), length) : QByteArray();
}

QByteArray Sha256::Of(std::initializer_list<QByteArrayView> parts) {
    bool ok = Begin();
    for (QByteArrayView part : parts)
        ok = ok && Add(part);
    return End(ok);
}

QByteArray Sha256::OfDevice(QIODevice& device) {
    bool ok = Begin();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (ok) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = Add(QByteArrayView(buffer.constData(), n));
    }
    return End(ok);
}
