/*
 * Fills a temp folder with files that differ in name, age, lock, type and owner, runs
 * RemoveLeftScratchFiles once over the lot, then compares what still stands with the table. The
 * locks must stay open through that first sweep. They are dropped before a second one, which shows
 * that nothing but the lock had saved that file.
 */
#include "LeftScratch.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class LeftScratchTest : public IsolatedTest {
protected:
    // Written as a run would have, and last written two minutes ago.
    QString Left(const QString& name) const {
        const QString path = WriteFile("temp/" + name, "left");
        EXPECT_TRUE(AgeFile(path));
        return path;
    }
    bool Stands(const QString& path) const {
        // exists() follows links and is false for a dangling one, so isSymLink() keeps such a link
        // counted as standing.
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    }
};

TEST_F(LeftScratchTest, OnlyUnheldOldScratchFilesOfThisUserGo) {
    const QString temp = TempFolderPath();
    std::vector<int> held;
    const struct {
        const char* what;
        std::function<QString()> make;
        bool removed;
    } cases[] = {
        {"left by a killed run", [&] { return Left("~tm1A2B.TMP"); }, true},
        {"one hex digit", [&] { return Left("~tmF.TMP"); }, true},
        {"held by a live run",
         [&] {
             const QString path = Left("~tm2.TMP");
             // flock belongs to the open file description, so a descriptor held in this process
             // can stand in for another run, as long as it stays open.
             const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
             EXPECT_EQ(::flock(fd, LOCK_SH), 0);
             held.push_back(fd);
             return path;
         },
         false},
        {"just made", [&] { return WriteFile("temp/~tm3.TMP", "new"); }, false},
        {"five hex digits", [&] { return Left("~tm12345.TMP"); }, false},
        {"lower-case hex", [&] { return Left("~tmab.TMP"); }, false},
        {"no digits", [&] { return Left("~tm.TMP"); }, false},
        {"another ending", [&] { return Left("~tm4.TMP.bak"); }, false},
        {"another prefix", [&] { return Left("x~tm5.TMP"); }, false},
        {"a link to a left file",
         [&] {
             const QString target = Left("elsewhere");
             const QString link = temp + "~tm6.TMP";
             EXPECT_EQ(::symlink(QFile::encodeName(target), QFile::encodeName(link)), 0);
             EXPECT_TRUE(AgeFile(link));
             return link;
         },
         false},
        {"a folder",
         [&] {
             const QString path = temp + "~tm7.TMP";
             EXPECT_TRUE(QDir().mkpath(path));
             EXPECT_TRUE(AgeFile(path));
             return path;
         },
         false},
        {"needed by a recovery", [&] { return Left("~tm8.TMP"); }, false},
    };
    // Made in table order before the sweep, so paths[i] belongs to cases[i].
    QStringList paths;
    for (const auto& c : cases)
        paths << c.make();
    // Root may give a file to another user: that one is never ours to remove.
    QString foreign;
    if (::geteuid() == 0) {
        foreign = Left("~tm9.TMP");
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 4321, 4321), 0);
    }
    // Returning true keeps a file: ~tm8 is old, unheld and well named, so only this answer saves
    // it.
    const int removed = RemoveLeftScratchFiles(
        temp, [&](const QString& path, FileId) { return path == temp + "~tm8.TMP"; });
    // Comes to 2, for ~tm1A2B and ~tmF; ~tm9 is outside the table, so removing it would break the
    // count too.
    int expected = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(Stands(paths[int(i)]), !cases[i].removed);
        expected += cases[i].removed ? 1 : 0;
    }
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(Stands(temp + "elsewhere"));
    if (!foreign.isEmpty()) {
        EXPECT_TRUE(Stands(foreign));
    }
    for (int fd : held)
        ::close(fd);
    // Let go, the held one is left over too.
    EXPECT_EQ(RemoveLeftScratchFiles(temp, {}), 2); // ~tm2 and ~tm8
    EXPECT_FALSE(Stands(temp + "~tm2.TMP"));
}

} // namespace
