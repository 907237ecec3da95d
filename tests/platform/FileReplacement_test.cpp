#include "FailingFileWriter.h"
#include "FileReplacement.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <latch>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileReplacementTest : public IsolatedTest {
protected:
    // Every entry of the test's folder but the XDG ones: what a replacement may leave behind.
    QStringList Entries() const {
        // System adds fifos and links that point nowhere, and Hidden adds dot files, so leftovers
        // of those kinds are seen too. Folders are not listed.
        QStringList names =
            QDir(dir_.path())
                .entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        // Sorted so that the result can be compared directly with a list written out in the test.
        names.sort();
        return names;
    }

    // Uses lstat, so for a link it gives the mode of the link itself and S_ISLNK can be asked of
    // it. The type bits are included; callers that want permissions mask them off.
    static mode_t ModeOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode;
    }

    // Replaces path with content through writer; the error text, empty on success.
    static QString Replace(const QString& path, const QByteArray& content,
                           FileWriter& writer = FileWriter::System(),
                           FileReplacement::Target target = FileReplacement::Target::MayBeNew) {
        // An early return destroys this object without a Commit, so the failure tests also check
        // that its destructor cleans up.
        FileReplacement replacement(writer);
        QString error;
        // Empty means success to the callers, so a refusal without a text is turned into "?" to
        // stay visible.
        if (!replacement.Begin(path, target, &error))
            return error.isEmpty() ? QStringLiteral("?") : error;
        // Hands the content over in pieces of 1000 bytes with a shorter last one: 2500 bytes go as
        // 1000, 1000 and 500. Empty content goes to Commit with no Write at all.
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
    // 0640 differs from the 0644 that a usual umask gives a new file, so a mode that was not
    // carried over would show.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QString link = PathOf(QStringLiteral("link.tms"));
    ASSERT_TRUE(QFile::link(path, link));

    const QByteArray content(600 * 1024, 'x'); // more than one run of the buffer
    // The rename has to hit the file behind the link. Renaming onto the link's own name would turn
    // it into a regular file and leave events.tms with the old content.
    EXPECT_EQ(Replace(link, content), QString());
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(ModeOf(path) & 07777, 0640u);
    EXPECT_TRUE(S_ISLNK(ModeOf(link))) << "the link stays a link";
    EXPECT_EQ(Entries(), QStringList({"events.tms", "link.tms"}));

    // A link that points nowhere yet: the new file is made where it points, and nothing else
    // counts as a change by another program.
    const QString dangling = PathOf(QStringLiteral("dangling.tms"));
    // The link's target is a relative name, which counts from the folder of the link and not from
    // the current folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("made.tms"), dangling));
    EXPECT_EQ(Replace(dangling, "through the link"), QString());
    EXPECT_TRUE(S_ISLNK(ModeOf(dangling)));
    EXPECT_EQ(ReadFile(PathOf(QStringLiteral("made.tms"))), "through the link");
    ASSERT_TRUE(QFile::remove(dangling) && QFile::remove(PathOf(QStringLiteral("made.tms"))));

    // A new file is made with the ordinary mode.
    EXPECT_EQ(Replace(PathOf(QStringLiteral("new.tms")), "fresh"), QString());
    EXPECT_EQ(ReadFile(PathOf(QStringLiteral("new.tms"))), "fresh");
}

// A large new file is put on the disk while it is written: each stretch written is handed to
// the system's write-out at once, never a byte before it was written, and Commit's flush only
// waits for the rest.
TEST_F(FileReplacementTest, TheDisksWriteBeginsWhileTheFileIsStillWritten) {
    // Records the calls and still passes them on, so the file is really written. Bytes are counted
    // only after a write that succeeded, which is what lets the test tell a stretch handed over
    // too early.
    struct Watching : FileWriter {
        qint64 written = 0;
        std::vector<std::pair<qint64, qint64>> started; // offset, length
        // Runs parallel to started: entry i is the number of bytes written when stretch i was
        // handed over.
        std::vector<qint64> writtenAtStart;
        int Write(int fd, const char* data, qint64 length) override {
            const int failure = FileWriter::Write(fd, data, length);
            written += failure ? 0 : length; // a copy comes here too: it copies by reads
            return failure;
        }
        void StartSync(int fd, qint64 offset, qint64 length) override {
            started.emplace_back(offset, length);
            writtenAtStart.push_back(written);
            FileWriter::StartSync(fd, offset, length);
        }
    } writer;

    const QString path = WriteFile(QStringLiteral("events.tms"), "old");
    const QByteArray copied(9 << 20, 'c');
    const QString source = WriteFile(QStringLiteral("source"), copied);
    const int sourceFd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(sourceFd, 0);
    QByteArray content;
    FileReplacement replacement(writer);
    ASSERT_TRUE(replacement.Begin(path, FileReplacement::Target::MustExist));
    // Small writes through the buffer, one larger than it, then a copy from another file.
    for (int i = 0; i < 20000; ++i) {
        // The pieces are 2 to 6 bytes long and all differ, "0 " to "19999 ", so one that is lost
        // or out of order shows up in the comparison. Together they make 108890 bytes.
        const QByteArray piece = QByteArray::number(i).append(' ');
        content += piece;
        ASSERT_TRUE(replacement.Write(piece));
    }
    const QByteArray large(5 << 20, 'L');
    content += large;
    ASSERT_TRUE(replacement.Write(large));
    ASSERT_TRUE(replacement.CopyFrom(sourceFd, 0, copied.size()));
    content += copied;
    ::close(sourceFd);
    // Taken before Commit, to show afterwards that Commit added no stretch of its own.
    const std::size_t beforeCommit = writer.started.size();
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(ReadFile(path), content);

    EXPECT_EQ(writer.started.size(), beforeCommit) << "Commit's flush needs no head start";
    ASSERT_GE(writer.started.size(), 3u);
    // The end of the stretch before. Starting at 0 makes the first one begin at the start of the
    // file, and so rules out gaps and overlaps.
    qint64 next = 0;
    for (std::size_t i = 0; i < writer.started.size(); ++i) {
        const auto [offset, length] = writer.started[i];
        EXPECT_EQ(offset, next) << "each stretch follows the one before";
        EXPECT_GT(length, 0);
        EXPECT_LT(length, copied.size()) << "a long copy is handed over in parts";
        EXPECT_LE(offset + length, writer.writtenAtStart[i]) << "only bytes already written";
        next = offset + length;
    }
    // The content has 108890 bytes, 5 MiB and 9 MiB, together 14788954. The last stretch must
    // therefore end beyond 10594650, that is, less than 4 MiB may be left for Commit.
    EXPECT_GT(next, content.size() - (4 << 20)) << "all but the last few MiB before Commit";
}

TEST_F(FileReplacementTest, EveryFailureLeavesTheFileAsItWas) {
    const QByteArray old = "the old content";
    const QByteArray content(700 * 1024, 'n');
    // A failAfterBytes of -1 lets the writes through, and an error of 0 lets that call succeed, so
    // each case breaks one step. The expected text is the system's own for that error.
    struct Case {
        const char* what;
        qint64 failAfterBytes;
        int syncError;
        int renameError;
        QString expected;
    };
    // The content is 716800 bytes. The third case allows 716799 of them, so the failure comes with
    // the very last byte, when nearly everything has been written.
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
        // This holds for the failed rename as well, where the new file was already complete and
        // flushed.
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
    // Both objects belong to one process, so the lock has to be tied to the object that took it. A
    // lock owned by the process, such as a POSIX record lock, would let the second one in.
    EXPECT_FALSE(second.Begin(path, FileReplacement::Target::MustExist, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another run"))) << error.toStdString();

    ASSERT_TRUE(first.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ReadFile(path), "first run's content");
    EXPECT_EQ(Entries(), QStringList({"events.tms"}));
    // A Begin that failed leaves the object usable for another try. The file it locks now is the
    // one that the rename put at this path.
    EXPECT_TRUE(second.Begin(path, FileReplacement::Target::MustExist, &error)) << "lock released";
}

TEST_F(FileReplacementTest, AChangeMadeMeanwhileIsNeverOverwritten) {
    const QString path = WriteFile(QStringLiteral("events.tms"), "read by the run");
    // The plus turns each lambda into a plain function pointer. Their closure types differ, and
    // the list needs one common type.
    const auto changes = {
        +[](const QString& p) { // written in place
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(" and more");
        },
        +[](const QString& p) { // the same size, its modification time put back
            // "READ" overwrites "read", so neither the size nor the modification time gives the
            // change away. Commit has to look at something more, such as the change time, which
            // utimensat cannot set back, or the content.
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
            // The path then names a different file with its own inode, while the one that Begin
            // looked at no longer has a name.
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
        // The change before this one altered or replaced the file, so each round starts again from
        // the same content.
        WriteFile(QStringLiteral("events.tms"), "read by the run");
        FileReplacement replacement;
        QString error;
        ASSERT_TRUE(replacement.Begin(path, FileReplacement::Target::MustExist, &error));
        ASSERT_TRUE(replacement.Write("rewritten"));
        change(path);
        // Read after the change, because what has to survive is the other program's version and
        // not the one Begin saw.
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
        // Each case has its own block, so its replacement is destroyed, and its traces are gone,
        // before the next case and the final look at the folder.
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
        // Begin succeeds because the name is free at this moment. The condition has to hold again
        // at Commit, where a plain rename would overwrite the file that has appeared.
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
    // Opening a fifo normally blocks until the other end is opened, and nobody opens it here.
    // Begin has to recognise the type without such a wait.
    EXPECT_FALSE(r.Begin(fifo, FileReplacement::Target::MayBeNew, &error)) << "does not hang";
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
    // missing.tms is the file written by someone else above, and folder.tms is absent because
    // Entries lists no folders.
    EXPECT_EQ(Entries(), QStringList({"fifo.tms", "missing.tms", "there.tms"}));
}

TEST_F(FileReplacementTest, TheLongestNameStillGetsItsNewFileBesideIt) {
    // 255 bytes of two-byte characters after an "a": a cut of whole bytes would split one.
    const QString names[] = {QString(251, 'a') + QStringLiteral(".tms"),
                             QStringLiteral("a") + QString(127, QChar(0xE9))};
    for (const QString& name : names) {
        const QString longName = PathOf(name);
        // Both names come to 255 bytes in UTF-8, 251 + 4 and 1 + 127 * 2. That is the usual limit
        // for one name, so a temporary name with a suffix fits only if part of the original is cut
        // off.
        ASSERT_EQ(QFile::encodeName(name).size(), 255);
        WriteFile(name, "old");
        FailingFileWriter writer;
        QStringList seen;
        bool wholeCharacters = true;
        // Looks into the folder while the replacement is under way. Each call overwrites seen, so
        // the check below is about the last look, when the target and the new file both have
        // names.
        writer.before = [&] {
            seen = Entries();
            // A name cut inside a character does not read back as text that names it.
            for (const QString& entry : seen)
                wholeCharacters = wholeCharacters && QFileInfo::exists(PathOf(entry));
        };
        EXPECT_EQ(Replace(longName, "new", writer), QString());
        EXPECT_EQ(ReadFile(longName), "new");
        EXPECT_EQ(seen.size(), 2) << "the new file is named at the rename";
        EXPECT_TRUE(wholeCharacters);
        // Removed so that the count of 2 entries also holds for the second name.
        QFile::remove(longName);
    }
}

// The publish's thread replaces its state file while the window's thread saves: both claim and
// give back names of the clean-up on termination at once (the test runs under ThreadSanitizer
// too), and each file gets its own content with nothing left beside it.
TEST_F(FileReplacementTest, TwoThreadsReplaceTwoFilesAtOnce) {
    const QString paths[] = {WriteFile(QStringLiteral("events.tms"), "old"),
                             WriteFile(QStringLiteral("state.json"), "old")};
    constexpr int Rounds = 200;
    std::latch start(2);
    QString errors[2];
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int round = 0; round < Rounds && errors[t].isEmpty(); ++round)
                    errors[t] =
                        Replace(paths[t], QByteArray::number(t) + ' ' + QByteArray::number(round));
            });
    }
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(errors[t], QString());
        EXPECT_EQ(ReadFile(paths[t]), QByteArray::number(t) + ' ' + QByteArray::number(Rounds - 1));
    }
    EXPECT_EQ(Entries(), QStringList({"events.tms", "state.json"}));
}

// Where the file system has unnamed files, the new content has no name until the rename, so a
// run that is killed meanwhile leaves nothing; named ones that a killed run left are removed.
TEST_F(FileReplacementTest, NothingIsLeftBesideTheFileByARunThatWasKilled) {
    const QString path = WriteFile(QStringLiteral("events.tms"), "old");
    // Unnamed files depend on the file system, so the test tries to open one in this folder. If
    // that fails, the checks for them are skipped and the rest still runs.
    const int probe =
        ::open(QFile::encodeName(dir_.path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe >= 0) {
        ::close(probe);
        // Dropped at the end of the block without a Commit, which also gives up its lock; the
        // Replace below could not begin otherwise.
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(path, FileReplacement::Target::MustExist));
        ASSERT_TRUE(replacement.Write(QByteArray(600 * 1024, 'x')));
        EXPECT_EQ(Entries(), QStringList({"events.tms"})) << "unnamed while it is written";
        EXPECT_TRUE(replacement.TemporaryPath().isEmpty());
    }

    // What a killed run left, what a live run holds, and names that only look alike.
    const QString stale = WriteFile(QStringLiteral("events.tms.0000ABCD.TMP"), "stale");
    const QString held = WriteFile(QStringLiteral("events.tms.1234ABCD.TMP"), "held");
    const int heldFd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    ASSERT_GE(heldFd, 0);
    // The lock is what marks a temporary file as still in use. It belongs to this open descriptor,
    // so it keeps others out even within the same process.
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    WriteFile(QStringLiteral("events.tms.0000abcd.TMP"), "the user's");
    WriteFile(QStringLiteral("other.tms.0000ABCD.TMP"), "another file's");
    EXPECT_EQ(Replace(path, "new"), QString());
    EXPECT_EQ(ReadFile(path), "new");
    // Just the stale file is gone. The others stay for one reason each: lower-case digits, a lock
    // that is held, and the name of another file in front.
    EXPECT_EQ(Entries(), QStringList({"events.tms", "events.tms.0000abcd.TMP",
                                      "events.tms.1234ABCD.TMP", "other.tms.0000ABCD.TMP"}));
    ::close(heldFd);
}

} // namespace
