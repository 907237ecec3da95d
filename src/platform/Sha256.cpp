/*
 * Computes SHA-256 digests through OpenSSL functions looked up at run time, or through
 * QCryptographicHash when they cannot be had. The choice is made once for the process in Crypto(),
 * and each object follows it from its constructor on. A digest runs Begin, then Add for each
 * piece, then End; a failure on the way is carried in a flag that End turns into an empty result.
 */
#include "Sha256.h"

#include <QIODevice>
#include <QLibrary>
#include <openssl/evp.h>

namespace {

// The crypto library is loaded the first time a digest is made, not linked: most runs of the
// program make none, and loading it at every start would cost them about 2 ms.
struct CryptoLibrary {
    decltype(&EVP_MD_fetch) mdFetch = nullptr;
    decltype(&EVP_MD_free) mdFree = nullptr;
    decltype(&EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;

    bool Loaded() const {
        return mdFetch && mdFree && contextNew && contextFree && init && update && final;
    }
};

template <typename F> void Resolve(QLibrary& library, const char* name, F& function) {
    function = reinterpret_cast<F>(library.resolve(name));
}

const CryptoLibrary& Crypto() {
    // Initialised once, even with several threads; a failed load is remembered too and not tried
    // again.
    static const CryptoLibrary crypto = [] {
        CryptoLibrary c;
        // The soname this program is built against; the library stays loaded to the end.
        QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        if (!library.load())
            return c;
        Resolve(library, "EVP_MD_fetch", c.mdFetch);
        Resolve(library, "EVP_MD_free", c.mdFree);
        Resolve(library, "EVP_MD_CTX_new", c.contextNew);
        Resolve(library, "EVP_MD_CTX_free", c.contextFree);
        Resolve(library, "EVP_DigestInit_ex", c.init);
        Resolve(library, "EVP_DigestUpdate", c.update);
        Resolve(library, "EVP_DigestFinal_ex", c.final);
        // All or nothing: with one function missing the whole table is dropped, and Qt's hash is
        // used.
        return c.Loaded() ? c : CryptoLibrary{};
    }();
    return crypto;
}

} // namespace

bool Sha256::SystemLibrary() {
    return Crypto().Loaded();
}

Sha256::Sha256() {
    const CryptoLibrary& crypto = Crypto();
    if (crypto.Loaded()) {
        md_ = crypto.mdFetch(nullptr, "SHA256", nullptr);
        context_ = crypto.contextNew();
    } else {
        qt_.emplace(QCryptographicHash::Sha256);
    }
}

Sha256::~Sha256() {
    // Without the library the function pointers below are null and must not be called.
    if (qt_)
        return;
    Crypto().contextFree(context_);
    Crypto().mdFree(md_);
}

bool Sha256::Begin() {
    if (qt_) {
        qt_->reset();
        return true;
    }
    // A failed fetch or allocation in the constructor shows up here, as a failed digest; there is
    // no switch to Qt's hash then. Initialising again lets one context serve digest after digest.
    return md_ && context_ && Crypto().init(context_, md_, nullptr) == 1;
}

bool Sha256::Add(QByteArrayView part) {
    if (qt_) {
        qt_->addData(part);
        return true;
    }
    return Crypto().update(context_, part.data(), std::size_t(part.size())) == 1;
}

QByteArray Sha256::End(bool ok) {
    if (qt_)
        return ok ? qt_->result() : QByteArray();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // After an earlier failure the digest is not finalised; the next Begin starts the context
    // afresh.
    ok = ok && Crypto().final(context_, digest, &length) == 1;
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
    // Read in pieces of up to 1 MiB, so memory use does not grow with the device's content.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (ok) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        // A negative count is a read error and spoils the digest; zero is the end and keeps it.
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = Add(QByteArrayView(buffer.constData(), n));
    }
    return End(ok);
}
