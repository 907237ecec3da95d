#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <initializer_list>

class QIODevice;
struct evp_md_st;
struct evp_md_ctx_st;

// SHA-256 through the system's crypto library, which uses the processor's instructions for it.
// One context and one fetched digest for every digest its owner makes.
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

private:
    bool Begin();
    bool Add(QByteArrayView part);
    QByteArray End(bool ok);

    evp_md_st* md_;
    evp_md_ctx_st* context_;
};
