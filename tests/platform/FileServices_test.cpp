/*
 * Exercises the file helpers on real files and folders: where temporary, data, runtime and
 * settings files go, how scratch files are named, and how files are renamed, removed, stamped,
 * protected, flushed, read and written. The tests that need files share a fixture with a folder of
 * its own; they steer the folder lookups through environment variables and compare error texts
 * with the system's text for the expected errno. HOME is changed by some of them, so the fixture
 * saves it and puts it back. Failure shows as false, an empty optional, an empty string or -1,
 * depending on the helper.
 */
#include "FileIo.h"
#include "FileTexts.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

class FileServicesTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        home_ = qgetenv("HOME");
    }
    void TearDown() override {
        // Put back before the base class tears down, in the reverse order of SetUp, so that no
        // later test in this process sees a HOME inside this test's folder.
        qputenv("HOME", home_);
        IsolatedTest::TearDown();
    }

private:
    QByteArray home_;
};

namespace {

// Follows links and keeps the permission bits alone. The value for a failure has bits outside
// 07777, so it cannot equal a real mode and the comparison fails visibly.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return ~0u;
    return st.st_mode & 07777;
}

// Two paths with the same number on one file system are the same file, which is how a rename is
// told from a copy.
ino_t InodeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

} // namespace

TEST_F(FileServicesTest, TheTemporaryFolderFallsBackInOrder) {
    const QString program = PathOf("program");
    ASSERT_TRUE(QDir().mkpath(program));
    struct Case {
        const char *temp, *tmpdir;
        QString programFolder, expected;
    };
    // The order is TEMP, TMPDIR, the program's folder if it exists, then /tmp/. Blanks around a
    // value are cut off and a value of blanks counts as none, so "   " with TMPDIR "/other" gives
    // "/other/". The result ends in exactly one slash, whether or not the input had it.
    const Case cases[] = {
        {"/var/scratch", "/other", program, "/var/scratch/"},
        {"/var/scratch/", nullptr, program, "/var/scratch/"}, // no second slash
        {"  /var/scratch  ", nullptr, program, "/var/scratch/"},
        {"   ", "/other", program, "/other/"},
        {nullptr, "/other/", program, "/other/"},
        {"", "", program, program + '/'},
        {nullptr, nullptr, program + '/', program + '/'},
        {nullptr, nullptr, PathOf("not-there"), "/tmp/"},
        {nullptr, nullptr, QString(), "/tmp/"},
    };
    for (const Case& c : cases) {
        // A null pointer removes the variable and "" sets it to an empty value. Both have to lead
        // on to the next choice.
        c.temp ? qputenv("TEMP", c.temp) : qunsetenv("TEMP");
        c.tmpdir ? qputenv("TMPDIR", c.tmpdir) : qunsetenv("TMPDIR");
        EXPECT_EQ(TempFolder(c.programFolder), c.expected)
            << (c.temp ? c.temp : "(unset)") << " / " << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST_F(FileServicesTest, UniqueTempFilesAreNewAndNamedByTheRule) {
    // The prefix, then one to four upper-case hex digits without leading zeros being required,
    // then .TMP.
    const QRegularExpression name(QStringLiteral("^~tm[0-9A-F]{1,4}\\.TMP$"));
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const auto path = CreateUniqueTempFile(TempFolderPath(), QStringLiteral("~tm"));
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(path->startsWith(TempFolderPath()));
        EXPECT_TRUE(name.match(QFileInfo(*path).fileName()).hasMatch()) << path->toStdString();
        EXPECT_EQ(QFileInfo(*path).size(), 0);
        // The files made in earlier rounds still exist, so the helper has to step around them;
        // insert reports false for a path that is already in the set.
        EXPECT_TRUE(seen.insert(*path).second) << "a name was handed out twice";
    }
    // A folder given without its slash works the same.
    const auto noSlash = CreateUniqueTempFile(PathOf("temp"), QStringLiteral("~tm"));
    ASSERT_TRUE(noSlash.has_value());
    EXPECT_TRUE(noSlash->startsWith(TempFolderPath()));
}

TEST_F(FileServicesTest, UniqueTempFilesNeverReuseAName) {
    // Every name but one is taken: that one must be found, and then there is none.
    const QString folder = TempFolderPath();
    // Takes 65534 of the 65535 names, leaving out 0x1A2, which becomes ~tm1A2.TMP. The search has
    // to find that gap wherever it begins.
    for (unsigned unique = 1; unique <= 0xFFFF; ++unique) {
        if (unique == 0x1A2)
            continue;
        const QString path = folder + "~tm" + QString::number(unique, 16).toUpper() + ".TMP";
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString kept = folder + "~tm1.TMP";
    {
        // One of the taken files gets content, so that a helper which opened and emptied an
        // existing file would be noticed at the end.
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const auto last = CreateUniqueTempFile(folder, QStringLiteral("~tm"));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, folder + "~tm1A2.TMP");
    QString error;
    // The call before took the last free name, so this one has to give up after trying them all
    // instead of searching on without end.
    EXPECT_FALSE(CreateUniqueTempFile(folder, QStringLiteral("~tm"), &error).has_value());
    EXPECT_EQ(error, "Every scratch file name (~tm1.TMP to ~tmFFFF.TMP) in " + folder +
                         " is in use. Delete the old ones of runs that have ended.");
    EXPECT_EQ(ReadFile(kept), QByteArray("keep me"));
}

TEST_F(FileServicesTest, UniqueTempFilesFailWithTheSystemsText) {
    const QString plain = WriteFile("plain", "x");
    QString error;
    // Here a regular file stands where a folder is needed, which gives ENOTDIR; the folder in the
    // next call does not exist, which gives ENOENT. Neither may be mistaken for a name that is
    // taken.
    EXPECT_FALSE(CreateUniqueTempFile(plain + "/sub/", QStringLiteral("~tm"), &error).has_value());
    EXPECT_EQ(error, SystemErrorText(ENOTDIR));
    EXPECT_FALSE(CreateUniqueTempFile(PathOf("missing/"), QStringLiteral("~tm"), &error));
    EXPECT_EQ(error, SystemErrorText(ENOENT));
}

TEST_F(FileServicesTest, RenameReplacesTheTargetInOneStep) {
    const QString target = WriteFile("events.tms", "old content");
    const QString partial = WriteFile("events.tms.TMP", "new content");
    const ino_t newInode = InodeOf(partial);
    // Opened before the rename, so it stays on the old file even after the name has moved on.
    // Reading the old content from it later shows that the replacement did not write into that
    // file.
    QFile reader(target);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    QString error;
    ASSERT_TRUE(RenameReplacing(partial, target, &error)) << error.toStdString();
    EXPECT_EQ(ReadFile(target), QByteArray("new content"));
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_EQ(InodeOf(target), newInode) << "the new file took the name, nothing was copied";
    EXPECT_EQ(reader.readAll(), QByteArray("old content"))
        << "the old file was never rewritten in place";

    // With no source to rename, the target must come through untouched.
    EXPECT_FALSE(RenameReplacing(PathOf("missing"), target, &error));
    EXPECT_EQ(error, SystemErrorText(ENOENT));
    EXPECT_EQ(ReadFile(target), QByteArray("new content"));
}

TEST_F(FileServicesTest, RemoveAndQueryFiles) {
    const QString path = WriteFile("a.tms", "12345");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(FileLength(path), 5);
    EXPECT_FALSE(FileExists(PathOf("temp")));
    EXPECT_FALSE(FileExists(PathOf("missing")));
    EXPECT_FALSE(FileExists(QStringLiteral("/dev/zero"))) << "a device is no event file";
    ASSERT_EQ(::mkfifo(QFile::encodeName(PathOf("pipe")).constData(), 0600), 0);
    EXPECT_FALSE(FileExists(PathOf("pipe"))) << "nor is a pipe";
    // -1 keeps a missing file apart from an empty one, whose length is 0.
    EXPECT_EQ(FileLength(PathOf("missing")), -1);
    EXPECT_EQ(FileLength(PathOf("temp")), -1) << "a folder has no file length";

    QString error;
    EXPECT_TRUE(RemoveFile(path, &error));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(RemoveFile(path, &error));
    EXPECT_EQ(error, SystemErrorText(ENOENT));
    EXPECT_FALSE(RemoveFile(PathOf("temp"), &error)) << "a folder is no file";
    EXPECT_TRUE(QFileInfo(PathOf("temp")).isDir());
}

TEST_F(FileServicesTest, TheStampNamesTheModificationToTheSecond) {
    const QString path = WriteFile("stamp.tms", "x");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The extra 250 ms leave room on both sides: 500 ms more gives 53.750, still the same second,
    // while a whole second more gives 54.250. The time is local, and the stamp has to show the
    // same fields.
    const QDateTime when(QDate(2026, 3, 14), QTime(9, 26, 53, 250));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    // Closed before the stamp is taken and opened again for the next change, since setFileTime
    // works on an open file.
    file.close();
    EXPECT_EQ(FileStamp(path), QStringLiteral("2026-03-14 09:26:53"));
    const QString first = FileStamp(path);

    // A change within the same second keeps the stamp, one in another second changes it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when.addMSecs(500), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(FileStamp(path), first);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when.addSecs(1), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(FileStamp(path), first);
    EXPECT_TRUE(FileStamp(PathOf("missing")).isEmpty());
}

TEST_F(FileServicesTest, ReadOnlyMeansNoWriteBits) {
    const QString path = WriteFile("prot", "x");
    ASSERT_TRUE(SetReadOnly(path, true));
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_TRUE(IsReadOnly(path));
    ASSERT_TRUE(SetReadOnly(path, false));
    // Lifting the protection gives the write bit back to the owner alone: 0444 becomes 0644, not
    // 0666.
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_FALSE(IsReadOnly(path));
    EXPECT_FALSE(SetReadOnly(PathOf("missing"), true));
    EXPECT_FALSE(IsReadOnly(PathOf("missing")));
}

TEST_F(FileServicesTest, TheUserDataFolderIsPrivateAndEndsInASlash) {
    const QString folder = UserDataFolder(QStringLiteral("Tamsl 4.00"));
    EXPECT_EQ(folder, PathOf("data/Tamsl 4.00/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(UserDataFolder(QStringLiteral("Tamsl 4.00")), folder) << "an existing one is kept";
    // 0750 differs from the 0700 that a new folder gets, so a second call that set the mode again
    // would be caught.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
    UserDataFolder(QStringLiteral("Tamsl 4.00"));
    EXPECT_EQ(ModeOf(folder), 0750u) << "the mode of a folder we did not make stays";

    // Without XDG_DATA_HOME, or with a relative one, the home folder's default is used.
    qputenv("HOME", QFile::encodeName(PathOf("home")));
    // The cast gives the list its element type. A bare nullptr has a type of its own, and the list
    // could not be deduced together with the strings.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        value ? qputenv("XDG_DATA_HOME", value) : qunsetenv("XDG_DATA_HOME");
        const QString fallback = UserDataFolder(QStringLiteral("T"));
        EXPECT_EQ(fallback, PathOf("home/.local/share/T/"));
        EXPECT_EQ(ModeOf(fallback), 0700u);
    }
}

TEST_F(FileServicesTest, WithoutARuntimeFolderEachUserGetsAPrivateOne) {
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(PathOf("shared")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(PathOf("cache")));
    ASSERT_TRUE(QDir().mkpath(PathOf("shared")));
    // The user's number in the name keeps the folders of different users apart within a shared
    // temporary folder.
    const QString own = PathOf("shared/tamsel-" + QString::number(::geteuid()) + '/');
    EXPECT_EQ(RuntimeFolder(), own);
    EXPECT_EQ(ModeOf(own), 0700u);

    // One that others may use, or a link planted in its place, is not taken.
    const QString fallback = PathOf("cache/tamsel-" + QString::number(::geteuid()) + '/');
    // Open to everyone, the folder must be passed over and not merely set back to 0700, as others
    // may already have put something into it.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    EXPECT_EQ(RuntimeFolder(), fallback);
    EXPECT_EQ(ModeOf(fallback), 0700u);
    ASSERT_TRUE(QDir().rmdir(own));
    // The trailing slash is cut off because a link needs a plain name. It points to a real folder,
    // so a check that followed links would accept it.
    ASSERT_TRUE(QFile::link(PathOf("shared"), own.chopped(1)));
    EXPECT_EQ(RuntimeFolder(), fallback);
}

TEST_F(FileServicesTest, TheSettingsFileLivesUnderTheConfigFolder) {
    // The application name is used twice, for the folder and for the file within it.
    EXPECT_EQ(SettingsFilePath(QStringLiteral("Tamsl 4.00")),
              PathOf("config/Tamsl 4.00/Tamsl 4.00.ini"));
    qputenv("HOME", QFile::encodeName(PathOf("home")));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(QStringLiteral("T")), PathOf("home/.config/T/T.ini"));
}

TEST_F(FileServicesTest, FlushPutsWrittenBytesIntoTheFile) {
    const QString path = PathOf("flush.tms");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    QString error;
    EXPECT_TRUE(FlushToDisk(file, &error)) << error.toStdString();
    // Read through the path while the file is still open, so the bytes can only be there because
    // the flush emptied QFile's own buffer.
    EXPECT_EQ(ReadFile(path), QByteArray("abc"));
}

TEST_F(FileServicesTest, ReadAndWriteAtAnOffsetLeaveThePositionAlone) {
    const QString path = WriteFile("records.bin", "0123456789");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(2));
    char bytes[4] = {};
    QString error;
    ASSERT_TRUE(ReadAt(file, 5, bytes, 4, &error)) << error.toStdString();
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("5678"));
    // The file has 10 bytes, so writing 2 at offset 12 leaves a gap of 2, which reads as zeros,
    // and makes the length 14.
    ASSERT_TRUE(WriteAt(file, 12, "ab", 2, &error)) << error.toStdString();
    // Still where seek left it, although there was a read at 5 and a write at 12 in between; the
    // next ordinary read continues from here.
    EXPECT_EQ(file.pos(), 2);
    EXPECT_EQ(file.read(3), QByteArray("234"));
    // The length is given because the text contains zero bytes, which would otherwise end it after
    // the digits.
    EXPECT_EQ(ReadFile(path), QByteArray("0123456789\0\0ab", 14)) << "writing past the end extends";

    // A part of the wanted bytes counts as a failure, so a caller cannot take a half-filled buffer
    // for a full one.
    EXPECT_FALSE(ReadAt(file, 12, bytes, 4, &error)) << "only two bytes are left";
    EXPECT_FALSE(error.isEmpty());
    file.close();

    QFile readOnly(path);
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    EXPECT_FALSE(WriteAt(readOnly, 0, "x", 1, &error));
    EXPECT_EQ(error, SystemErrorText(EBADF));
    EXPECT_EQ(ReadFile(path).left(1), QByteArray("0"));
}

// A pipe that takes only part of a write (here one that is full and does not wait, as a pipe
// whose reader has gone takes part and then fails): the rest is written too, and the failure of
// that write is the one told, not the "Unknown error" a short write leaves.
TEST_F(FileServicesTest, AWholeWriteGoesOnAfterAPartAndSaysWhyItStopped) {
    int pipe[2];
    // Without O_NONBLOCK the write would wait for ever once the pipe is full, as nothing reads
    // from it until later.
    ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
    QFile out; // as standard output is opened, with Qt's buffer
    ASSERT_TRUE(out.open(pipe[1], QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    const QByteArray bytes(1 << 20, 'x'); // more than a pipe holds
    EXPECT_FALSE(WriteWhole(out, bytes));
    EXPECT_EQ(out.error(), QFileDevice::WriteError);
    EXPECT_EQ(out.errorString(), SystemErrorText(EAGAIN));
    out.close();
    QByteArray arrived(bytes.size(), '\0');
    const ssize_t n = ::read(pipe[0], arrived.data(), arrived.size());
    ::close(pipe[0]);
    ASSERT_GT(n, 0);
    // What arrived must be the start of the content.
    EXPECT_TRUE(bytes.startsWith(arrived.first(n)));

    QFile file(PathOf("whole.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(WriteWhole(file, bytes));
    file.close();
    // Compared inside EXPECT_TRUE so that a mismatch does not print two arrays of 1 MiB.
    EXPECT_TRUE(ReadFile(PathOf("whole.bin")) == bytes);
}

TEST(FileNamePart, TakesThePartAfterTheLastSeparator) {
    struct Case {
        const char *path, *expected;
    };
    // Slash, backslash and colon all separate, on paths of either style, so "odd:name.tms" gives
    // "name.tms". A path that ends in a separator has an empty name part.
    const Case cases[] = {
        {"C:\\DATA\\EVENTS.TMS", "EVENTS.TMS"},
        {"A:EVENTS.TMS", "EVENTS.TMS"},
        {"EVENTS.TMS", "EVENTS.TMS"},
        {"/home/user/events/birthdays.tms", "birthdays.tms"},
        {"/home/user/odd:name.tms", "name.tms"},
        {"C:\\DATA\\", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNamePart(QString::fromLatin1(c.path)), QString::fromLatin1(c.expected))
            << c.path;
}
