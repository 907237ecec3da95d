#include "FailingFileWriter.h"
#include "FileReplacement.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileReplacementTest : public IsolatedTest {
protected:
    // Every entry of the test's folder but the XDG ones: what a replacement may leave behind.
    QStringList Entries() const {
        QStringList names =
            QDir(dir_.path())
                .entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    static mode_t ModeOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode;
    }

    // Replaces path with content through writer; the error text, empty on success.
    static QString Replace(const QString& path, const QByteArray& content,
                           FileWriter& writer = FileWriter::System(),
                           FileReplacement::Target target = FileReplacement::Target::MayBeNew) {
        FileReplacement replacement(writer);
        QString error;
        if (!replacement.Begin(path, target, &error))
            return error.isEmpty() ? QStringLiteral("?") : error;
        for (qsizetype at = 0; at < content.size(); at += 1000)
            if (!replacement.Write(QByteArrayView(content).sliced(at).first(
                                       qMin<qsizetype>(1000, content.size() - at)),
                                   &error))
                return error;
        if (!replacement.Commit(&error))
            return error;
        return {};
    }
};

TEST_F(FileReplacementTest, ReplacesTheContentKeepingModeAndLinks) {
    const QString path = WriteFile(QStringLiteral("events.tms"), "old content");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QString link = PathOf(QStringLiteral("link.tms"));
    ASSERT_TRUE(QFile::link(path, link));

    const QByteArray content(600 * 1024, 'x'); // more than one run of the buffer
    EXPECT_EQ(Replace(link, content), QString());
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(ModeOf(path) & 07777, 0640u);
    EXPECT_TRUE(S_ISLNK(ModeOf(link))) << "the link stays a link";
    EXPECT_EQ(Entries(), QStringList({"events.tms", "link.tms"}));

    // A new file is made with the ordinary mode.
    EXPECT_EQ(Replace(PathOf(QStringLiteral("new.tms")), "fresh"), QString());
    EXPECT_EQ(ReadFile(PathOf(QStringLiteral("new.tms"))), "fresh");
}

TEST_F(FileReplacementTest, EveryFailureLeavesTheFileAsItWas) {
    const QByteArray old = "the old content";
    const QByteArray content(700 * 1024, 'n');
    struct Case {
        const char* what;
        qint64 failAfterBytes;
        int syncError;
        int renameError;
        QString expected;
    };
    const Case cases[] = {
        {"first write", 0, 0, 0, QString::fromLocal8Bit(strerror(ENOSPC))},
        {"later write", 300 * 1024, 0, 0, QString::fromLocal8Bit(strerror(ENOSPC))},
        {"last write", 700 * 1024 - 1, 0, 0, QString::fromLocal8Bit(strerror(ENOSPC))},
        {"flush", -1, EIO, 0, QString::fromLocal8Bit(strerror(EIO))},
        {"rename", -1, 0, EXDEV, QString::fromLocal8Bit(strerror(EXDEV))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = WriteFile(QStringLiteral("events.tms"), old);
        FailingFileWriter writer;
        writer.failAfterBytes = c.failAfterBytes;
        writer.syncError = c.syncError;
        writer.renameError = c.renameError;
        EXPECT_EQ(Replace(path, content, writer), c.expected);
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(Entries(), QStringList({"events.tms"})) << "no partial file is left";
    }
}

TEST_F(FileReplacementTest, AnotherRunWaitsForTheLock) {
    const QString path = WriteFile(QStringLiteral("events.tms"), "old");
    FileReplacement first;
    QString error;
    ASSERT_TRUE(first.Begin(path, FileReplacement::Target::MustExist, &error))
        << error.toStdString();
    ASSERT_TRUE(first.Write("first run's content"));

    FileReplacement second;
    EXPECT_FALSE(second.Begin(path, FileReplacement::Target::MustExist, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another run"))) << error.toStdString();

    ASSERT_TRUE(first.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ReadFile(path), "first run's content");
    EXPECT_EQ(Entries(), QStringList({"events.tms"}));
    EXPECT_TRUE(second.Begin(path, FileReplacement::Target::MustExist, &error)) << "lock released";
}

TEST_F(FileReplacementTest, AChangeMadeMeanwhileIsNeverOverwritten) {
    const QString path = WriteFile(QStringLiteral("events.tms"), "read by the run");
    const auto changes = {
        +[](const QString& p) { // written in place
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(" and more");
        },
        +[](const QString& p) { // the same size, its modification time put back
            struct stat before {};
            ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &before), 0);
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write("READ");
            f.close();
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
        },
        +[](const QString& p) { // replaced by another file
            const QString other = p + QStringLiteral(".other");
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("saved by the editor");
            f.close();
            ASSERT_EQ(
                ::rename(QFile::encodeName(other).constData(), QFile::encodeName(p).constData()),
                0);
        },
    };
    for (const auto& change : changes) {
        WriteFile(QStringLiteral("events.tms"), "read by the run");
        FileReplacement replacement;
        QString error;
        ASSERT_TRUE(replacement.Begin(path, FileReplacement::Target::MustExist, &error));
        ASSERT_TRUE(replacement.Write("rewritten"));
        change(path);
        const QByteArray changed = ReadFile(path);
        EXPECT_FALSE(replacement.Commit(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("changed by another program")))
            << error.toStdString();
        EXPECT_EQ(ReadFile(path), changed);
        EXPECT_EQ(Entries(), QStringList({"events.tms"}));
    }
}

TEST_F(FileReplacementTest, TargetKinds) {
    const QString existing = WriteFile(QStringLiteral("there.tms"), "kept");
    const QString missing = PathOf(QStringLiteral("missing.tms"));
    QString error;
    {
        FileReplacement r;
        EXPECT_FALSE(r.Begin(missing, FileReplacement::Target::MustExist, &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(strerror(ENOENT)));
    }
    {
        FileReplacement r;
        EXPECT_FALSE(r.Begin(existing, FileReplacement::Target::MustBeNew, &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(strerror(EEXIST)));
        EXPECT_EQ(ReadFile(existing), "kept");
    }
    {
        // A file that appears between Begin and Commit of a new one is left alone.
        FileReplacement r;
        ASSERT_TRUE(r.Begin(missing, FileReplacement::Target::MustBeNew, &error));
        ASSERT_TRUE(r.Write("new"));
        WriteFile(QStringLiteral("missing.tms"), "someone else's");
        EXPECT_FALSE(r.Commit(&error));
        EXPECT_EQ(ReadFile(missing), "someone else's");
    }
    {
        const QString folder = PathOf(QStringLiteral("folder.tms"));
        ASSERT_TRUE(QDir().mkdir(folder));
        FileReplacement r;
        EXPECT_FALSE(r.Begin(folder, FileReplacement::Target::MayBeNew, &error));
    }
    const QString fifo = PathOf(QStringLiteral("fifo.tms"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FileReplacement r;
    EXPECT_FALSE(r.Begin(fifo, FileReplacement::Target::MayBeNew, &error)) << "does not hang";
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
    EXPECT_EQ(Entries(), QStringList({"fifo.tms", "missing.tms", "there.tms"}));
}

TEST_F(FileReplacementTest, TheLongestNameStillGetsItsNewFileBesideIt) {
    const QString longName = PathOf(QString(251, 'a') + QStringLiteral(".tms"));
    WriteFile(QFileInfo(longName).fileName(), "old");
    EXPECT_EQ(Replace(longName, "new"), QString());
    EXPECT_EQ(ReadFile(longName), "new");
}

} // namespace
