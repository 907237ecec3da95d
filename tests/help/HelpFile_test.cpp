/*
 * Tests the help file's parser, search and lookup on two kinds of input. Shipped() finds and
 * parses the real file once, and the tests on named topics and links check its content. Small
 * texts written into the tests cover the format, the error reports and the search order, where
 * exact results can be stated.
 */
#include "HelpFile.h"
#include "HelpTopics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <set>

namespace {

// The help file the program finds from the build tree, read strictly.
const HelpFile& Shipped() {
    // Filled on the first call and shared from then on, so a problem in the file is reported by
    // whichever test asks first. If the file cannot be opened, an empty text is parsed, which
    // gives no topics, and the lookups that follow fail.
    static const HelpFile file = [] {
        const QString path = HelpFile::Find();
        QFile source(path);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly))
            << "no help file in " << HelpFile::Candidates().join(' ').toStdString();
        QStringList problems;
        HelpFile parsed = HelpFile::Parse(QString::fromUtf8(source.readAll()), &problems);
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        return parsed;
    }();
    return file;
}

TEST(HelpFile, EveryTopicTheProgramNamesExists) {
    for (int number : HelpTopics::Named) {
        const HelpTopic* topic = Shipped().Topic(number);
        // The pointer is used on the next line, so a missing topic must end the test here.
        ASSERT_NE(topic, nullptr) << "topic " << number;
        EXPECT_FALSE(topic->title.isEmpty()) << number;
        EXPECT_GT(Shipped().PlainText(number).size(), 200) << "topic " << number << " says little";
    }
    EXPECT_EQ(Shipped().Topic(HelpTopics::Range)->title, "The Range command");
    EXPECT_EQ(Shipped().Topic(HelpTopics::Find)->title, "Finding text in the editor");
    EXPECT_TRUE(Shipped().PlainText(HelpTopics::ExitTimeOut).contains("Confirm Clean Up"));
    EXPECT_TRUE(Shipped().PlainText(HelpTopics::ProtectionRefused).contains("Editor"));
}

TEST(HelpFile, EveryLinkResolvesAndEveryTopicIsReachable) {
    const HelpFile& help = Shipped();
    // A topic counts as reached once it is the target of a link. The contents page is put in
    // beforehand, since it needs none.
    std::set<int> reached{HelpTopics::Contents};
    for (const HelpLink& link : help.Links()) {
        EXPECT_NE(help.Topic(link.to), nullptr)
            << "topic " << link.from << " links to missing topic " << link.to << " ("
            << link.text.toStdString() << ")";
        reached.insert(link.to);
    }
    for (const HelpTopic& topic : help.Topics())
        EXPECT_TRUE(reached.count(topic.number)) << "no link leads to topic " << topic.number;
}

TEST(HelpFile, LookupOrderBesideTheProgramThenInstalledThenSourceTree) {
    const QStringList candidates = HelpFile::Candidates();
    ASSERT_EQ(candidates.size(), 3);
    const QString programFolder = QCoreApplication::applicationDirPath();
    EXPECT_EQ(candidates[0], programFolder + "/Tamsel400.hlp");
    // cleanPath resolves the ".." in the text of the path: a program in /usr/bin looks in
    // /usr/share/tamsel.
    EXPECT_EQ(candidates[1], QDir::cleanPath(programFolder + "/../share/tamsel/Tamsel400.hlp"));
    EXPECT_TRUE(candidates[2].endsWith("/data/Tamsel400.hlp"));
    EXPECT_TRUE(QFileInfo(candidates[2]).isFile());
}

TEST(HelpFile, FormatToHtml) {
    QStringList problems;
    // The sample uses each rule once or more: ";" starts a comment, "@@" a numbered topic, "##" a
    // subheading and "-" a list item. Lines of a paragraph are joined with a space, even inside a
    // link, and an empty line ends it. Two spaces of indent continue an item, while four make
    // code, whose line breaks stay.
    const HelpFile help = HelpFile::Parse("; comment\r\n"
                                          "@@ 1 Contents & more\r\n"
                                          "A <b>paragraph</b> with **bold** and a [link|2]\r\n"
                                          "and a [link that\r\n"
                                          "runs on|2], continued here.\r\n"
                                          "\r\n"
                                          "## Sub\r\n"
                                          "- item one\r\n"
                                          "- item [two|2] goes\r\n"
                                          "  on\r\n"
                                          "    code <x>\r\n"
                                          "    more\r\n"
                                          "\r\n"
                                          "@@ 2 Second\r\n"
                                          "Text\r\n",
                                          &problems);
    EXPECT_TRUE(problems.isEmpty());
    ASSERT_EQ(help.Topics().size(), 2u);
    // Characters special to HTML are escaped in the title, the text and the code alike, so a typed
    // <b> is shown and not obeyed.
    EXPECT_EQ(help.Html(1),
              "<h2>Contents &amp; more</h2>"
              "<p>A &lt;b&gt;paragraph&lt;/b&gt; with <b>bold</b> and a "
              "<a href=\"topic:2\">link</a> and a <a href=\"topic:2\">link that runs on</a>, "
              "continued here.</p>"
              "<h3>Sub</h3><ul><li>item one</li><li>item <a href=\"topic:2\">two</a> goes on"
              "</li></ul><pre>code &lt;x&gt;\nmore</pre>");
    EXPECT_EQ(help.Html(3), QString());
    // The link broken over two lines counts once, and links come in the order of the text.
    ASSERT_EQ(help.Links().size(), 3u);
    EXPECT_EQ(help.Links()[1].text, "link that runs on");
    EXPECT_EQ(help.Links()[2].text, "two");
    EXPECT_FALSE(help.PlainText(1).contains("**"));
    EXPECT_TRUE(help.PlainText(1).contains("item two goes"));
}

TEST(HelpFile, MalformedFilesAreReported) {
    // A problem does not stop the parser: text before the first topic is reported, yet topic 1 is
    // still read. A repeated number adds no second topic. In the third case a number that is no
    // number, a zero and a missing title each cost one problem and give no topic.
    const struct {
        const char* text;
        std::size_t topics;
        int problems;
    } cases[] = {
        {"text first\n@@ 1 A\n", 1, 1},
        {"@@ 1 A\n@@ 1 B\n", 1, 1}, // a repeated number
        {"@@ x A\n@@ 0 B\n@@ 3\n", 0, 3},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        QStringList problems;
        const HelpFile help = HelpFile::Parse(QString::fromUtf8(c.text), &problems);
        EXPECT_EQ(help.Topics().size(), c.topics) << c.text;
        EXPECT_EQ(problems.size(), c.problems) << c.text;
    }
}

TEST(HelpFile, SearchNeedsEveryWordAndRanksTitlesFirst) {
    const HelpFile help = HelpFile::Parse("@@ 1 Contents\nsee the password topic\n"
                                          "@@ 2 Password protection\nA lock on commands.\n"
                                          "@@ 3 Other\nNothing about locks and PASSWORDS here\n");
    // Topic 2 has the word in its title and comes first; 1 and 3 follow in file order. Case does
    // not matter, and a word may be part of a longer one, as in PASSWORDS.
    EXPECT_EQ(help.Search("password"), (std::vector<int>{2, 1, 3}));
    // Topic 1 drops out because it lacks "lock". Topic 2 has one word in its title and the other
    // in its text, so the two need not stand together.
    EXPECT_EQ(help.Search("  Password   lock "), (std::vector<int>{2, 3}));
    EXPECT_EQ(help.Search("[link|2]"), std::vector<int>{});
    // Blanks alone hold no word to look for, and the result is empty rather than every topic.
    EXPECT_TRUE(help.Search("   ").empty());
    // Markup is not searched, the words of links are.
    EXPECT_TRUE(Shipped().Search("**").empty());
    EXPECT_FALSE(Shipped().Search("Argon2id").empty());
}

} // namespace
