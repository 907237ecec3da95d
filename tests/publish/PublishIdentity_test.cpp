// Publishing to a real CalDAV server (a Radicale of the test's own on a free port of this
// machine) after changes that this program makes: each event keeps its resource's name, so an
// edit is one PUT to the same href and a removal touches that event's resources only.

#include "CliProcess.h"
#include "EventFiles.h"
#include "EventIdentities.h"
#include "PublishCliTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

namespace {

class PublishIdentityTest : public PublishCliTest {
protected:
    CliRun Tool(const QStringList& args) {
        return RunProgram(QStringLiteral(TAMSEL_CLI_PATH), args);
    }
    // The names of the collection's resources that belong to the event with this identity.
    static std::vector<QString> ResourcesOf(const std::map<QString, QString>& collection,
                                            const QByteArray& id) {
        std::vector<QString> names;
        for (const auto& [name, etag] : collection)
            if (name == id + ".ics" || name.startsWith(id + "-"))
                names.push_back(name);
        return names;
    }
};

TEST_F(PublishIdentityTest, AnEditedMessageIsOnePutOnTheSameHrefAndNoDelete) {
    WriteEvents(Mixed());
    ASSERT_EQ(Publish().status, 0);
    const auto before = Collection();
    const int puts = Requests("PUT"), deletes = Requests("DELETE");

    const CliRun set = Tool({"set", "2", events_, "--message", "Dentist\nat 4 pm, not 3"});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    const CliRun run = Publish();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(Requests("PUT") - puts, 1);
    EXPECT_EQ(Requests("DELETE") - deletes, 0);
    ExpectCollectionIsExport();
    const auto after = Collection();
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (const auto& [name, etag] : before) {
        ASSERT_TRUE(after.count(name)) << name.toStdString();
        changed += after.at(name) != etag;
    }
    EXPECT_EQ(changed, 1);
}

TEST_F(PublishIdentityTest, ADeleteInTheMiddleRemovesOnlyThatEventsResources) {
    WriteEvents(Mixed());
    ASSERT_EQ(Publish().status, 0);
    const auto before = Collection();
    // The weekly event, fourth of the file, is published one resource a year.
    ASSERT_EQ(
        Tool({"add", events_, "--date", "2030-01-01", "--message", "makes the side file"}).status,
        0);
    const auto ids = ReadIdentities(events_);
    ASSERT_TRUE(ids);
    const std::vector<QString> weekly = ResourcesOf(before, ids->ids[3].Text());
    ASSERT_GT(weekly.size(), 1u);
    ASSERT_EQ(Publish().status, 0);
    const auto added = Collection();
    const int puts = Requests("PUT"), deletes = Requests("DELETE");

    ASSERT_EQ(Tool({"delete", "4", events_}).status, 0);
    ASSERT_EQ(Publish().status, 0);
    EXPECT_EQ(Requests("PUT") - puts, 0);
    EXPECT_EQ(Requests("DELETE") - deletes, int(weekly.size()));
    auto expected = added;
    for (const QString& name : weekly)
        expected.erase(name);
    EXPECT_EQ(Collection(), expected) << "every other resource with its ETag";
    ExpectCollectionIsExport();
}

TEST_F(PublishIdentityTest, WithoutTheSideFileTheCollectionStillEndsAsTheExport) {
    WriteEvents(Mixed());
    ASSERT_EQ(Publish().status, 0);
    ASSERT_EQ(Tool({"set", "1", events_, "--message", "Birthday, Anna (edited)"}).status, 0);
    ASSERT_EQ(Publish().status, 0);
    ASSERT_TRUE(QFile::remove(IdentityFilePath(events_)));
    const CliRun run = Publish();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    ExpectCollectionIsExport();
}

} // namespace
