#include "Sha256.h"

#include <QBuffer>
#include <gtest/gtest.h>

// The published test vectors of SHA-256, through parts and through a device, and the digest
// taken again with the same object.
TEST(Sha256, GivesThePublishedDigests) {
    const QByteArray abc =
        QByteArray::fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const QByteArray empty =
        QByteArray::fromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 sha256;
    EXPECT_EQ(sha256.Of({"ab", "c"}), abc);
    EXPECT_EQ(sha256.Of({}), empty);
    EXPECT_EQ(sha256.Of({"abc"}), abc);

    QByteArray million(1000000, 'a');
    QBuffer device(&million);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(sha256.OfDevice(device).toHex(),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The digests take the system's crypto library, loaded on first use, where it is installed, as
// the program's dependencies make sure it is.
TEST(Sha256, TakesTheSystemLibrary) {
    EXPECT_TRUE(Sha256::SystemLibrary());
}
