/*
 * Exercises the functions that read, write and update a small state file which may have been
 * replaced by something else. A read hands back bytes only from a regular file of limited size
 * that the caller's predicate accepts; what else stands there is renamed aside and described in a
 * one-line notice. A write replaces the name itself, so a link is never written through. An update
 * joins both around a callback, and updates running at once must not lose each other's changes.
 * The tests put each obstacle in place by hand under state/tamsel and then look at what is left on
 * disk.
 */
#include "StateFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The bare prefix is enough, so a state begun from nothing as "ours:" is accepted again by the
// next read.
bool IsOurs(QByteArrayView bytes) {
    return bytes.startsWith("ours:");
}

class StateFileTest : public IsolatedTest {
protected:
    QString StatePath() const { return PathOf(QStringLiteral("state/tamsel/s.json")); }
    // The folder must exist beforehand, as symlink and mkfifo make no parent folders.
    void SetUp() override {
        IsolatedTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("state/tamsel"))));
    }
    // The names that were moved aside, and the folder's other entries.
    QStringList Aside() const {
        // Without QDir::System the listing leaves out pipes, and the moved pipe would seem to be
        // lost.
        return QDir(PathOf(QStringLiteral("state/tamsel")))
            .entryList({QStringLiteral("s.json.bad-*")}, QDir::AllEntries | QDir::System);
    }
    // Writes the file anew at each call and returns its path. The bytes pass IsOurs, so a read
    // that refuses a link to it does so because of the link, not the content.
    QString Elsewhere() const { return WriteFile(QStringLiteral("elsewhere"), "ours: not yours"); }
};

// What stands at the state's name before a read, and what the read leaves.
TEST_F(StateFileTest, AStateThatCannotBeUsedIsMovedAsideWithOneLine) {
    // A null said with usable false is the missing state: nothing to return, but nothing to report
    // either. The pipe has no writer, so a plain blocking open for reading would hang there. The
    // large file is the prefix of 5 bytes plus StateFileMostBytes, thus 5 bytes over the limit
    // with content that IsOurs would accept.
    const struct {
        const char* what;
        std::function<void()> make;
        bool usable;
        const char* said; // in the notice when not usable
    } cases[] = {
        {"missing", [] {}, false, nullptr},
        {"ours", [&] { WriteFile("state/tamsel/s.json", "ours: 1"); }, true, nullptr},
        {"not ours", [&] { WriteFile("state/tamsel/s.json", "{\"a\": 1"); }, false,
         "not one the program wrote"},
        {"a link to a file of ours",
         [&] { ASSERT_EQ(::symlink(Elsewhere().toUtf8(), StatePath().toUtf8()), 0); }, false,
         "symbolic link"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(StatePath())); }, false, "not a regular file"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(StatePath().toUtf8(), 0600), 0); }, false,
         "not a regular file"},
        {"too large",
         [&] { WriteFile("state/tamsel/s.json", "ours:" + QByteArray(StateFileMostBytes, 'x')); },
         false, "too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // Filled beforehand, so the cases with nothing to say also prove that the read clears an
        // old notice.
        QString notice = QStringLiteral("old");
        const std::optional<QByteArray> read = ReadStateFile(StatePath(), IsOurs, &notice);
        EXPECT_EQ(read.has_value(), c.usable);
        const QStringList aside = Aside();
        if (c.said) {
            // exists() follows links and is false for a dangling one, so isSymLink() is needed to
            // show that the name itself is free.
            EXPECT_FALSE(QFileInfo::exists(StatePath()) || QFileInfo(StatePath()).isSymLink());
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(notice.contains(c.said)) << notice.toStdString();
            EXPECT_TRUE(notice.contains(aside[0])) << notice.toStdString();
            EXPECT_FALSE(notice.contains('\n'));
        } else {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
            EXPECT_TRUE(aside.isEmpty());
        }
        // Only the link case creates this file and the cleanup below leaves it, so from then on
        // its bytes are checked in each later case; before that both sides are empty.
        EXPECT_EQ(ReadFile(PathOf("elsewhere")), QFileInfo::exists(PathOf("elsewhere"))
                                                     ? QByteArray("ours: not yours")
                                                     : QByteArray());
        ASSERT_TRUE(QDir(PathOf("state/tamsel")).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(PathOf("state/tamsel")));
    }
}

TEST_F(StateFileTest, AFileMovedAsideNeverTakesTheNameOfAnother) {
    WriteFile("state/tamsel/s.json", "first");
    // Each refused read moves the file away, which frees the name for the next write.
    ASSERT_FALSE(ReadStateFile(StatePath(), IsOurs));
    WriteFile("state/tamsel/s.json", "second");
    ASSERT_FALSE(ReadStateFile(StatePath(), IsOurs));
    WriteFile("state/tamsel/s.json", "third");
    ASSERT_FALSE(ReadStateFile(StatePath(), IsOurs));
    QList<QByteArray> kept;
    for (const QString& name : Aside())
        kept << ReadFile(PathOf("state/tamsel/" + name));
    // The listing order need not be the order of writing, and the expected bytes happen to be in
    // alphabetical order.
    std::sort(kept.begin(), kept.end());
    // Within one second all three get the same time; each keeps its own bytes.
    EXPECT_EQ(kept, (QList<QByteArray>{"first", "second", "third"}));
}

TEST_F(StateFileTest, AWriteReplacesALinkAndMakesAPrivateFolder) {
    const QString elsewhere = Elsewhere();
    ASSERT_EQ(::symlink(elsewhere.toUtf8(), StatePath().toUtf8()), 0);
    QString error;
    ASSERT_TRUE(WriteStateFile(StatePath(), "ours: new", &error)) << error.toStdString();
    // The link must be gone, replaced by a regular file with the new bytes, while its former
    // target keeps the old ones.
    EXPECT_FALSE(QFileInfo(StatePath()).isSymLink());
    EXPECT_EQ(ReadFile(StatePath()), "ours: new");
    EXPECT_EQ(ReadFile(elsewhere), "ours: not yours");

    // A dangling link makes no file at its target either.
    ASSERT_TRUE(QFile::remove(StatePath()));
    ASSERT_EQ(::symlink(PathOf("nowhere").toUtf8(), StatePath().toUtf8()), 0);
    ASSERT_TRUE(WriteStateFile(StatePath(), "ours: again", &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(PathOf("nowhere")));
    EXPECT_EQ(ReadFile(StatePath()), "ours: again");

    // Neither fresh nor tamsel exists yet, so the write has to make both levels.
    const QString deeper = PathOf("fresh/tamsel/s.json");
    ASSERT_TRUE(WriteStateFile(deeper, "ours: x", &error)) << error.toStdString();
    // The struct keyword is needed because a function named stat hides the type.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(PathOf("fresh/tamsel")).constData(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StateFileTest, AStateThatCannotBeKeptSaysWhy) {
    // A file in the folder's place, as root can be stopped by; a folder without write bits for
    // everyone else.
    WriteFile("blocked", "a file");
    const QString under = PathOf("blocked/tamsel/s.json");
    QString error;
    EXPECT_FALSE(WriteStateFile(under, "ours: x", &error));
    EXPECT_TRUE(error.contains(under)) << error.toStdString();
    EXPECT_EQ(ReadFile(PathOf("blocked")), "a file");
    // Root may write to a folder whatever its mode, so this half would not fail for root.
    if (::geteuid() != 0) {
        // Mode 0500 lets the folder be entered but no entry be created in it. The mode is set back
        // at the end so that the folder can be removed again.
        ASSERT_EQ(::chmod(QFile::encodeName(PathOf("state/tamsel")).constData(), 0500), 0);
        error.clear();
        EXPECT_FALSE(WriteStateFile(StatePath(), "ours: x", &error));
        EXPECT_TRUE(error.contains(StatePath())) << error.toStdString();
        ::chmod(QFile::encodeName(PathOf("state/tamsel")).constData(), 0700);
    }
}

TEST_F(StateFileTest, AnUpdateStartsAnewFromAStateThatCannotBeUsed) {
    const QString elsewhere = Elsewhere();
    // An empty optional stands for no usable state. From nothing the result is "ours:+", from
    // "ours: 1" it is "ours: 1+", so the outcome shows what the callback was given.
    const auto append = [](const std::optional<QByteArray>& old) {
        return std::optional<QByteArray>(old.value_or("ours:") + "+");
    };
    const struct {
        const char* what;
        std::function<void()> make;
        QByteArray after;
    } cases[] = {
        {"missing", [] {}, "ours:+"},
        {"ours", [&] { WriteFile("state/tamsel/s.json", "ours: 1"); }, "ours: 1+"},
        {"not ours", [&] { WriteFile("state/tamsel/s.json", "theirs"); }, "ours:+"},
        {"a link", [&] { ASSERT_EQ(::symlink(elsewhere.toUtf8(), StatePath().toUtf8()), 0); },
         "ours:+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        QString notice;
        QString error;
        ASSERT_TRUE(UpdateStateFile(StatePath(), IsOurs, append, &notice, &error))
            << error.toStdString();
        EXPECT_EQ(ReadFile(StatePath()), c.after);
        EXPECT_FALSE(QFileInfo(StatePath()).isSymLink());
        // The notice and the file moved aside go together: neither for a missing or usable state,
        // both for the others.
        EXPECT_EQ(notice.isEmpty(), Aside().isEmpty()) << notice.toStdString();
        EXPECT_EQ(ReadFile(elsewhere), "ours: not yours");
        ASSERT_TRUE(QDir(PathOf("state/tamsel")).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(PathOf("state/tamsel")));
    }

    // A change that keeps the state as it is writes nothing.
    WriteFile("state/tamsel/s.json", "ours: as is");
    // Returning an empty optional from the callback means leave the file alone, not empty it.
    ASSERT_TRUE(UpdateStateFile(StatePath(), IsOurs, [](const std::optional<QByteArray>&) {
        return std::optional<QByteArray>();
    }));
    EXPECT_EQ(ReadFile(StatePath()), "ours: as is");
}

TEST_F(StateFileTest, UpdatesAtOnceLoseNoneOfEachOther) {
    constexpr int Each = 40;
    // Each call reads the state and adds one mark, so two calls that read the same old bytes would
    // leave a mark missing. The exclusion has to hold between threads of one process, not just
    // between processes.
    const auto run = [&](char mark) {
        for (int i = 0; i < Each; ++i) {
            QString error;
            EXPECT_TRUE(UpdateStateFile(
                StatePath(), IsOurs,
                [&](const std::optional<QByteArray>& old) {
                    return std::optional<QByteArray>(old.value_or("ours:") + mark);
                },
                nullptr, &error))
                << error.toStdString();
        }
    };
    std::thread a(run, 'a');
    std::thread b(run, 'b');
    a.join();
    b.join();
    // Neither mark occurs in the prefix, so the counts are of marks alone: 40 of each after the 5
    // bytes of "ours:", 85 bytes in all.
    const QByteArray all = ReadFile(StatePath());
    EXPECT_EQ(all.count('a'), Each);
    EXPECT_EQ(all.count('b'), Each);
}

} // namespace
