#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <initializer_list>
#include <optional>

class QIODevice;
struct evp_md_st;
struct evp_md_ctx_st;

// SHA-256 through the system's crypto library, which uses the processor's instructions for it;
// Qt's own, the same digest, where that library cannot be loaded. One context and one fetched
// digest for every digest its owner makes.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // The digest of the parts one after another; empty when the library failed.
    QByteArray Of(std::initializer_list<QByteArrayView> parts);
    // The digest of what device reads from where it stands to its end; empty when a read or the
    // library failed.
    QByteArray OfDevice(QIODevice& device);

    // Whether the digests come from the system's crypto library.
    static bool SystemLibrary();

private:
    bool Begin();
    bool Add(QByteArrayView part);
    QByteArray End(bool ok);

    evp_md_st* md_ = nullptr;
    evp_md_ctx_st* context_ = nullptr;
    std::optional<QCryptographicHash> qt_; // where the system's library is missing
};
