/*
 * Tests an output that collects pieces and hands them on only when WriteTo is called. Up to the
 * bound given to the constructor the pieces need no file; beyond it they go to a scratch file in
 * the given folder. Failures of that file and of the receiving device are checked separately.
 */
#include "DeferredOutput.h"

#include "FailingDevice.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

namespace {

class DeferredOutputTest : public IsolatedTest {
protected:
    QString Folder() const {
        QDir().mkpath(TempFolderPath());
        return TempFolderPath();
    }
    // Hidden entries are listed too, so a scratch file with a leading dot would also be noticed.
    QStringList Left() const {
        return QDir(TempFolderPath())
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }
};

} // namespace

// Below, at and past the bound, in pieces smaller and larger than it: what comes out is all
// that went in, in order, and no named file is left in the folder.
TEST_F(DeferredOutputTest, GivesBackEverythingInOrder) {
    // Pieces are 1 to 42 bytes long and come to 6440 in all, so the bounds 0, 7 and 64 are passed
    // while 1 MiB is never reached.
    for (const qsizetype bound : {qsizetype(0), qsizetype(7), qsizetype(64), qsizetype(1 << 20)}) {
        QByteArray expected;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            DeferredOutput output(Folder(), bound);
            for (int i = 0; i < 300; ++i) {
                const QByteArray piece =
                    QByteArray::number(i) + QByteArray(i % 40, char('a' + i % 26));
                ASSERT_TRUE(output.Append(piece));
                expected += piece;
            }
            EXPECT_TRUE(Left().isEmpty()) << bound;
            ASSERT_TRUE(output.WriteTo(out)) << output.ErrorText().toStdString();
        }
        EXPECT_EQ(out.data(), expected) << bound;
    }
}

TEST_F(DeferredOutputTest, AScratchFileThatFailsIsToldAndNothingIsWritten) {
    {
        // Four bytes just fill the bound, so the missing folder does no harm until the fifth byte
        // needs the scratch file.
        DeferredOutput output(PathOf(QStringLiteral("missing/")), 4);
        EXPECT_TRUE(output.Append("1234"));
        EXPECT_FALSE(output.Append("5"));
        EXPECT_TRUE(output.ErrorText().contains(QStringLiteral("missing/: No such file")))
            << output.ErrorText().toStdString();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_FALSE(output.WriteTo(out));
        EXPECT_TRUE(out.data().isEmpty());
    }
    {
        DeferredOutput output(Folder(), 1000);
        // Ten pieces of 1000 bytes would exceed this limit, so an Append must fail before the loop
        // runs out.
        const FileSizeLimit limit(5000);
        bool taken = true;
        for (int i = 0; i < 10 && taken; ++i)
            taken = output.Append(QByteArray(1000, 'x'));
        EXPECT_FALSE(taken);
        EXPECT_TRUE(output.ErrorText().contains(QStringLiteral("File too large")))
            << output.ErrorText().toStdString();
    }
}

TEST_F(DeferredOutputTest, ADeviceThatFailsIsTold) {
    // 100 bytes against a bound of 16 bring the scratch file into use, so Failed() has a working
    // file to report on.
    DeferredOutput output(Folder(), 16);
    ASSERT_TRUE(output.Append(QByteArray(100, 'x')));
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    FailingDevice out(target, 0);
    out.open(QIODevice::WriteOnly);
    EXPECT_FALSE(output.WriteTo(out));
    EXPECT_FALSE(output.Failed()) << "the device's failure, not the scratch file's";
}
