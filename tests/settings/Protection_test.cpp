/*
 * Tests how the password lock is stored: a salted hash on one line of a hidden, read-only file. A
 * typed text becomes a StoredPassword, which ProtectionFile writes or, when none is set, answers
 * by deleting the file; a read gives back a StoredPassword to match typed text against. Clear text
 * in the older, short form is hashed and rewritten during the read. Failures are shown through a
 * dialog double that a test's objects share, and an injected file writer can make a write fail at
 * a chosen stage.
 */
#include "CodePage.h"
#include "FailingFileWriter.h"
#include "FileIo.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "Protection.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProtectionTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        path_ = ProtectionFilePath();
    }

    // Puts raw bytes in place without going through ProtectionFile, so a test can plant the older
    // form or a line that no password gives. The path must be free or writable: the read-only file
    // that WriteProtectionFile leaves would refuse an ordinary user.
    void WriteProtection(const QByteArray& bytes) {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Uses a new ProtectionFile for each read, as a new start would. The read can change the disk,
    // since a line in the older form is rewritten.
    StoredPassword Read() {
        StoredPassword password;
        ProtectionFile(path_, dialogs_).ReadProtectionFile(password);
        return password;
    }

    static bool Matches(const StoredPassword& stored, const char* typed) {
        QString text = QString::fromUtf8(typed);
        return stored.Matches(text);
    }

    // Also checks, for each password set through it, that SetFrom empties the text it was given,
    // so the caller's copy does not linger.
    static StoredPassword Set(const char* typed) {
        StoredPassword stored;
        QString text = QString::fromUtf8(typed);
        EXPECT_TRUE(stored.SetFrom(text));
        EXPECT_TRUE(text.isEmpty()) << "the typed text is wiped";
        return stored;
    }

    QString path_;
    ScriptedDialogs dialogs_{QStringLiteral("Tamsl 4.00")};
};

TEST_F(ProtectionTest, TheFileIsHiddenInTheUserDataFolder) {
    const QString name = FromAnsi(Texts().ProtectionFile);
    EXPECT_EQ(name.size(), 10);
    EXPECT_TRUE(name.startsWith('.'));
    EXPECT_EQ(path_, PathOf(QStringLiteral("data/Tamsl 4.00/")) + name);
}

// The same password gives two different lines, so comparing lines cannot test a password; Matches
// has to hash the typed text with the stored salt. The line must also be longer than
// kOlderFormLength, because a read tells the two forms apart by their length.
TEST_F(ProtectionTest, TheHashLineIsArgon2idWithANewSaltEachTime) {
    const StoredPassword a = Set("secret");
    const StoredPassword b = Set("secret");
    EXPECT_TRUE(a.Line().startsWith("$argon2id$")) << a.Line().constData();
    EXPECT_GT(a.Line().size(), kOlderFormLength);
    EXPECT_FALSE(a.Line().contains("secret"));
    EXPECT_NE(a.Line(), b.Line()) << "a new salt each time";
    EXPECT_TRUE(Matches(a, "secret"));
    EXPECT_TRUE(Matches(b, "secret"));
    EXPECT_FALSE(Matches(a, "Secret")) << "case-sensitive";
    EXPECT_FALSE(Matches(a, "secret "));
    EXPECT_FALSE(Matches(a, ""));
    // Characters beyond ASCII are hashed in one fixed encoding.
    EXPECT_TRUE(Matches(Set("Grüße€"), "Grüße€"));
}

TEST_F(ProtectionTest, WrittenFileHoldsTheLineReadOnlyAndReadsBack) {
    const StoredPassword set = Set("pass word");
    ProtectionFile file(path_, dialogs_);
    ASSERT_TRUE(file.WriteProtectionFile(set));
    EXPECT_EQ(ReadFile(path_), set.Line() + "\r\n");
    EXPECT_TRUE(IsReadOnly(path_));
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    EXPECT_EQ(QFile::permissions(path_) & readable, readable);

    const StoredPassword read = Read();
    EXPECT_EQ(read.Line(), set.Line());
    EXPECT_TRUE(Matches(read, "pass word"));

    // A new password replaces the read-only file; no partial file is left beside it.
    const StoredPassword next = Set("other");
    ASSERT_TRUE(file.WriteProtectionFile(next));
    EXPECT_EQ(ReadFile(path_), next.Line() + "\r\n");
    EXPECT_TRUE(IsReadOnly(path_));
    // QDir::Hidden is needed because the name starts with a dot; the 1 is the protection file
    // itself, with no temporary beside it.
    EXPECT_EQ(QDir(QFileInfo(path_).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
              1);
    EXPECT_TRUE(dialogs_.Calls().empty());
}

// Writing an unset password means taking the lock away, so the wanted end state is no file, and
// one already absent counts as success.
TEST_F(ProtectionTest, NoPasswordDeletesTheFile) {
    ProtectionFile file(path_, dialogs_);
    ASSERT_TRUE(file.WriteProtectionFile(Set("x")));
    ASSERT_TRUE(FileExists(path_));
    StoredPassword none;
    EXPECT_TRUE(file.WriteProtectionFile(none));
    EXPECT_FALSE(QFileInfo::exists(path_));
    EXPECT_TRUE(file.WriteProtectionFile(none)) << "already absent";
    EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(ProtectionTest, AbsentEmptyOrUnreadableFileIsNoProtection) {
    EXPECT_FALSE(Read().IsSet()) << "absent";
    WriteProtection("");
    EXPECT_FALSE(Read().IsSet()) << "empty";
    // The empty file has to go before mkpath can make a folder at the same path.
    QFile::remove(path_);
    ASSERT_TRUE(QDir().mkpath(path_));
    EXPECT_FALSE(Read().IsSet()) << "a folder in its place";
    EXPECT_TRUE(dialogs_.Calls().empty());
}

// Opening a pipe for reading normally blocks until someone opens it for writing, and /dev/zero
// never ends, so a plain open and read could hang the start. Each state is created at the
// protection path, read and removed again; a link has to be judged by what it leads to.
TEST_F(ProtectionTest, WhatIsNoRegularFileThereIsNoProtectionAndStopsNothing) {
    const QString fifo = PathOf(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("folder"))));
    const struct {
        const char* what;
        std::function<bool()> make;
    } states[] = {
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0; }},
        {"a link to a pipe", [&] { return QFile::link(fifo, path_); }},
        {"a dangling link", [&] { return QFile::link(PathOf(QStringLiteral("gone")), path_); }},
        {"a folder", [&] { return QDir().mkdir(path_); }},
        {"a link to a folder",
         [&] { return QFile::link(PathOf(QStringLiteral("folder")), path_); }},
        {"a link to a device", [&] { return QFile::link(QStringLiteral("/dev/zero"), path_); }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        ASSERT_TRUE(state.make());
        // Starts as true so that a read that never finishes is not taken for one that found no
        // password.
        bool set = true;
        EXPECT_TRUE(EndsWithin(
            5000, [&] { set = Read().IsSet(); },
            [&] {
                ReleasePipeReader(path_);
                ReleasePipeReader(fifo);
            }))
            << "the start must not wait for a writer";
        EXPECT_FALSE(set);
        EXPECT_TRUE(dialogs_.Calls().empty());
        // rmdir takes the real folder and fails on the others, which remove then deletes. For a
        // link it is the link that goes, so fifo and folder stay for the later states, and the
        // path is free again.
        ASSERT_TRUE(QDir().rmdir(path_) || QFile::remove(path_));
    }
}

// Only the first line counts, with or without a line end, and its bytes are decoded as ANSI: \xe9
// matches a typed é. Twenty characters are still the older form, while the 21 of the next test are
// not. An empty first line in a file that has bytes sets an empty password, unlike the file of no
// bytes in the test further up, which sets none.
TEST_F(ProtectionTest, OlderFormIsHashedAndRewrittenAtOnce) {
    const struct {
        QByteArray content;
        const char* password;
        const char* wrong;
    } cases[] = {
        {"Birthday\r\n", "Birthday", "birthday"},
        {"Birthday", "Birthday", "Birthda"},        // no line end
        {"\r\nsecond line\r\n", "", "second line"}, // an empty first line: an empty password
        {"12345678901234567890\r\n", "12345678901234567890", "1234567890123456789"},
        {"Caf\xe9\r\n", "Café", "Cafe"}, // ANSI text
    };
    for (const auto& c : cases) {
        WriteProtection(c.content);
        const StoredPassword read = Read();
        ASSERT_TRUE(read.IsSet()) << c.content.constData();
        EXPECT_GT(read.Line().size(), kOlderFormLength);
        EXPECT_TRUE(Matches(read, c.password)) << c.content.constData();
        EXPECT_FALSE(Matches(read, c.wrong)) << c.content.constData();

        // The clear text is gone from the disk before anything else happens.
        const QByteArray onDisk = ReadFile(path_);
        EXPECT_EQ(onDisk, read.Line() + "\r\n");
        EXPECT_TRUE(IsReadOnly(path_));
        EXPECT_TRUE(Matches(Read(), c.password)) << "the rewritten file reads back";
        // The rewritten file is read-only; it is made writable and removed so that the next case
        // can plant its own.
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path_);
    }
    EXPECT_TRUE(dialogs_.Calls().empty());
}

TEST_F(ProtectionTest, ALongerLineIsTakenAsItStands) {
    // 21 characters: the written form, whatever it holds. No password opens it.
    WriteProtection("123456789012345678901\r\n");
    const StoredPassword read = Read();
    EXPECT_EQ(read.Line(), "123456789012345678901");
    EXPECT_FALSE(Matches(read, "123456789012345678901"));
    EXPECT_EQ(ReadFile(path_), "123456789012345678901\r\n") << "not rewritten";
}

TEST_F(ProtectionTest, AFailureThatLeavesTheNextRunUnlockedIsShownOnce) {
    // A folder that is a file: neither a write nor a delete can work, whoever runs the test.
    WriteFile(QStringLiteral("plain"), "x");
    ProtectionFile file(PathOf(QStringLiteral("plain/.tamsl.key")), dialogs_);
    EXPECT_FALSE(file.WriteProtectionFile(Set("new")));
    // This second failure returns false as well but shows nothing, since the same object has
    // already told the user.
    EXPECT_FALSE(file.WriteProtectionFile(Set("again")));
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 1u) << "shown once";
    EXPECT_EQ(messages[0].message.icon, MsgIcon::Exclamation);
    EXPECT_EQ(messages[0].message.title, "Tamsl 4.00");
    EXPECT_TRUE(messages[0].message.text.startsWith(
        "The password lock could not be stored: " + PathOf("plain/.tamsl.key") + ": "))
        << "names the file";
}

TEST_F(ProtectionTest, NoPasswordLeavesAFolderThereAlone) {
    ASSERT_TRUE(QDir().mkpath(path_));
    EXPECT_TRUE(ProtectionFile(path_, dialogs_).WriteProtectionFile(StoredPassword()));
    EXPECT_TRUE(QFileInfo(path_).isDir());
    EXPECT_TRUE(dialogs_.Messages().empty()) << "a folder locks nothing";
}

TEST_F(ProtectionTest, AFileThatCannotBeRemovedIsNamed) {
    // A file in a folder that may not be changed stays, and the message says which and why.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes any file";
    WriteProtection("123456789012345678901\r\n");
    const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    // EXPECT and not ASSERT, because the test has to go on to the chmod that makes the folder
    // writable again; under 0555 no name can be removed from it.
    EXPECT_FALSE(ProtectionFile(path_, dialogs_).WriteProtectionFile(StoredPassword()));
    ::chmod(folder.constData(), 0755);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_TRUE(dialogs_.Messages()[0].message.text.startsWith(path_ + " could not be removed (" +
                                                               SystemErrorText(EACCES) + ")"));
}

// Breaks the write at three stages: while the bytes go out, when they are synced, and at the
// rename that would put the new file in place. Each time the old line must still be on disk,
// unchanged and read-only, so the new line may not be written straight over it.
TEST_F(ProtectionTest, AFailedWriteLeavesTheOldPasswordInForce) {
    const StoredPassword old = Set("old");
    ASSERT_TRUE(ProtectionFile(path_, dialogs_).WriteProtectionFile(old));
    const QByteArray before = ReadFile(path_);
    const StoredPassword next = Set("new");
    for (int failure : {0, 1, 2}) {
        FailingFileWriter writer;
        if (failure == 0)
            writer.failAfterBytes = 10; // a full disk
        else if (failure == 1)
            writer.syncError = EIO;
        else
            writer.renameError = EACCES;
        ProtectionFile file(path_, dialogs_, writer);
        EXPECT_FALSE(file.WriteProtectionFile(next)) << failure;
        EXPECT_EQ(ReadFile(path_), before) << failure;
        EXPECT_TRUE(IsReadOnly(path_));
        EXPECT_EQ(
            QDir(QFileInfo(path_).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "no partial file left";
    }
    EXPECT_EQ(dialogs_.Messages().size(), 3u) << "once for each file object: once a run";
}

// Memory and disk part ways here: the read gives a hashed password that matches, while the failed
// rename leaves the clear text in the file. A failure to rewrite must not be taken for a missing
// password, or the lock would fall open.
TEST_F(ProtectionTest, AnOlderFormThatCannotBeRewrittenStillLocks) {
    WriteProtection("Birthday\r\n");
    FailingFileWriter writer;
    writer.renameError = EACCES;
    StoredPassword read;
    ProtectionFile(path_, dialogs_, writer).ReadProtectionFile(read);
    EXPECT_TRUE(read.IsSet());
    EXPECT_TRUE(Matches(read, "Birthday"));
    EXPECT_EQ(ReadFile(path_), "Birthday\r\n");
    ASSERT_EQ(dialogs_.Messages().size(), 1u) << "the user learns the clear text is still there";
}

TEST_F(ProtectionTest, MessagesOfTheLock) {
    const MessageBoxRequest refused = ProtectionRefusedMessage();
    EXPECT_EQ(refused.text, "Protection cannot be invoked when the Tamsl 4.00 Editor is opened. "
                            "Please close the Tamsl 4.00 Editor first. Press F1 for help.");
    EXPECT_EQ(refused.icon, MsgIcon::Exclamation);
    EXPECT_EQ(refused.title, "Tamsl 4.00");
    EXPECT_EQ(refused.helpTopic, 14);
    EXPECT_EQ(EntriesDoNotMatchMessage().text, "Entries do not match");
    EXPECT_EQ(EntriesDoNotMatchMessage().icon, MsgIcon::Exclamation);
    EXPECT_EQ(WrongPasswordMessage().text, "Wrong password.");
    EXPECT_EQ(WrongPasswordMessage().icon, MsgIcon::Exclamation);
}

} // namespace
