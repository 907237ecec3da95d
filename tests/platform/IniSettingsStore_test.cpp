/*
 * Drives a section-and-key settings store through real ini files, either by writing with one store
 * and reading with a second or by comparing the raw bytes on disk. Where a round trip is tested,
 * the first store lives in an inner scope, so it is gone before the file is looked at. Hand-made
 * files show that unquoted text is taken literally, while quoted text is unescaped. The last tests
 * cover paths that can't be saved to, where Sync must return false.
 */
#include "SettingsStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

class IniSettingsStoreTest : public IsolatedTest {
protected:
    // Stores opened on this path within one test share a file, which is how a second store gets to
    // see what the first one wrote.
    QString Path() const { return PathOf("config/Tamsl 4.00/Tamsl 4.00.ini"); }
};

TEST_F(IniSettingsStoreTest, ValuesSurviveAFreshStore) {
    // Each value would be damaged by a naive ini writer: commas can split into a list, outer
    // spaces get trimmed, and quotes, ; and = are syntax. The Umlaut literal is cut in two because
    // "\x9Fe" would otherwise be read as one overlong hex escape.
    const std::pair<const char*, QString> values[] = {
        {"Left", "-120"},
        {"PrevFile1", "/home/u/a, b,c.tms"},
        {"FontName", "Sans Serif"},
        {"AutoLoad", "  /path with spaces/x.tms  "},
        {"Odd", "@Variant(0) \"quoted\" ;semicolon =equals"},
        {"Umlaut", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                     "e \xE2\x82\xAC")},
        {"Empty", ""},
    };
    {
        IniSettingsStore store(Path());
        for (const auto& [key, value] : values)
            ASSERT_TRUE(store.Write("Options", key, value)) << key;
        ASSERT_TRUE(store.Write("Setup", "CleanUp", "-1"));
        ASSERT_TRUE(store.Write("Defaults", "CleanUp", "1"));
        ASSERT_TRUE(store.Sync());
    }
    // A new store has nothing in memory, so these answers must come from the file. Reading with
    // "default" also shows that Empty was stored as an empty value and not lost.
    IniSettingsStore store(Path());
    for (const auto& [key, value] : values)
        EXPECT_EQ(store.Read("Options", key, "default"), value) << key;
    EXPECT_EQ(store.Read("Setup", "CleanUp", "0"), "-1");
    EXPECT_EQ(store.Read("Defaults", "CleanUp", "0"), "1") << "same key, other section";
}

TEST_F(IniSettingsStoreTest, AnAbsentKeyGivesTheDefault) {
    IniSettingsStore store(Path());
    EXPECT_EQ(store.Read("Main", "Height", "3960"), "3960");
    EXPECT_EQ(store.Read("Main", "Height", ""), "");
    ASSERT_TRUE(store.Write("Main", "Width", "7000"));
    EXPECT_EQ(store.Read("Main", "Width", "6600"), "7000") << "seen before it is synced";
    // Width was written under Main only; a lookup that ignored the section would give 7000 here.
    EXPECT_EQ(store.Read("Editor", "Width", "6600"), "6600");
    EXPECT_FALSE(QFileInfo::exists(PathOf("config/missing.ini")));
}

TEST_F(IniSettingsStoreTest, TheFileIsPlainIniText) {
    {
        // No Sync is called, so the text must have reached the file by the time the store is
        // destroyed.
        IniSettingsStore store(Path());
        ASSERT_TRUE(store.Write("Main", "Left", "0"));
        ASSERT_TRUE(store.Write("Setup", "TimeOut", "30"));
    }
    const QByteArray text = ReadFile(Path());
    EXPECT_TRUE(text.contains("[Main]")) << text.toStdString();
    EXPECT_TRUE(text.contains("Left=0"));
    EXPECT_TRUE(text.contains("[Setup]"));
    EXPECT_TRUE(text.contains("TimeOut=30"));
}

TEST_F(IniSettingsStoreTest, AHandWrittenValueReadsExactlyAsWritten) {
    // Commas stay part of the value, and only the outer blanks go: "  a , b,,c  " reads as "a ,
    // b,,c".
    WriteFile("hand.ini", "[Options]\nFontName=Arial,Bold\nAutoLoad=/x/a.tms\n"
                          "[Main]\nPrevFile1=/x/a,b.tms\nPrevFile2 =  a , b,,c  \n"
                          "[Editor]\nPrevFile1=other,section\n");
    IniSettingsStore store(PathOf("hand.ini"));
    EXPECT_EQ(store.Read("Options", "FontName", ""), "Arial,Bold");
    EXPECT_EQ(store.Read("Options", "AutoLoad", ""), "/x/a.tms");
    EXPECT_EQ(store.Read("Main", "PrevFile1", ""), "/x/a,b.tms");
    EXPECT_EQ(store.Read("Main", "PrevFile2", ""), "a , b,,c");
    EXPECT_EQ(store.Read("Editor", "PrevFile1", ""), "other,section");

    // Without surrounding quotes, a backslash, a quote, ; and # are plain characters, so
    // "x\,y.tms" keeps its backslash. The \r of a CRLF line end is not part of the value, and
    // "PrevFile5=" counts as present, giving "" instead of the default.
    WriteFile("odd.ini", "[Options]\nAutoLoad=/tmp/w/q/a;b.tms\nPrevFile1=a\\b.tms\n"
                         "PrevFile2=a\"b.tms\nPrevFile3=x\\,y.tms\nPrevFile4 = a&b #c \r\n"
                         "; a comment\n# another\nPrevFile5=\n");
    IniSettingsStore odd(PathOf("odd.ini"));
    const std::pair<const char*, const char*> asWritten[] = {
        {"AutoLoad", "/tmp/w/q/a;b.tms"}, {"PrevFile1", "a\\b.tms"}, {"PrevFile2", "a\"b.tms"},
        {"PrevFile3", "x\\,y.tms"},       {"PrevFile4", "a&b #c"},   {"PrevFile5", ""},
    };
    for (const auto& [key, value] : asWritten)
        EXPECT_EQ(odd.Read("Options", key, "default"), value) << key;
}

TEST_F(IniSettingsStoreTest, ValuesQuotedByEarlierVersionsReadAsTheyWereWritten) {
    // Inside quotes the escapes are undone: \" becomes a quote and the leading @@ becomes one @.
    // In Escapes, \x1 stops at the next backslash and gives the character 1, while \xq has no hex
    // digit and leaves "xq", which makes eight characters in all.
    WriteFile("old.ini", "[Options]\nOdd=\"@@Variant(0) \\\"quoted\\\" ;semicolon =equals\"\n"
                         "PrevFile1=\"/home/u/a, b,c.tms\"\n"
                         "AutoLoad=\"  /path with spaces/x.tms  \"\n"
                         "Escapes=\"a\\tb\\x1\\\\c\\xq\"\n");
    IniSettingsStore store(PathOf("old.ini"));
    EXPECT_EQ(store.Read("Options", "Odd", ""), "@Variant(0) \"quoted\" ;semicolon =equals");
    EXPECT_EQ(store.Read("Options", "PrevFile1", ""), "/home/u/a, b,c.tms");
    EXPECT_EQ(store.Read("Options", "AutoLoad", ""), "  /path with spaces/x.tms  ");
    EXPECT_EQ(store.Read("Options", "Escapes", ""), QString::fromLatin1("a\tb\x01\\cxq", 8));
}

TEST_F(IniSettingsStoreTest, ASaveLeavesEveryLineItDoesNotWriteAsItWas) {
    // Mixed line ends, a line that is no key and a last line without a newline are there to catch
    // a save that rebuilds the file from parsed values.
    const QByteArray before = "; kept\r\n[Options]\r\nPrevFile1=/x/a,b.tms\r\n"
                              "Mine = a;b \\ \"c\"\r\n\r\n[Main]\nLeft=1\nTop=2\n"
                              "not a key line\n[Other]\nx=1";
    const QString path = WriteFile("save.ini", before);
    {
        IniSettingsStore store(path);
        ASSERT_TRUE(store.Write("Main", "Left", "-120"));
        ASSERT_TRUE(store.Write("Main", "Width", "7000"));
        ASSERT_TRUE(store.Write("Options", "AutoLoad", " /a b.tms"));
        ASSERT_TRUE(store.Write("Setup", "CleanUp", "-1"));
        ASSERT_TRUE(store.Sync());
    }
    // Left is replaced where it stands. New keys go to the end of their section but before its
    // trailing blank line, as AutoLoad does, and end in \n even among CRLF lines. AutoLoad is
    // quoted because it starts with a space. The missing final newline is added before the new
    // [Setup] section.
    EXPECT_EQ(ReadFile(path), "; kept\r\n[Options]\r\nPrevFile1=/x/a,b.tms\r\n"
                              "Mine = a;b \\ \"c\"\r\nAutoLoad=\" /a b.tms\"\n\r\n"
                              "[Main]\nLeft=-120\nTop=2\nnot a key line\nWidth=7000\n"
                              "[Other]\nx=1\n\n[Setup]\nCleanUp=-1\n");
    IniSettingsStore again(path);
    EXPECT_EQ(again.Read("Options", "Mine", ""), "a;b \\ \"c\"");
    EXPECT_EQ(again.Read("Options", "AutoLoad", ""), " /a b.tms");
    EXPECT_EQ(again.Read("Main", "Left", ""), "-120");
}

TEST_F(IniSettingsStoreTest, AStoreThatCannotBeWrittenSaysSo) {
    const QString plain = WriteFile("plain", "x");
    // A regular file stands where a folder is needed, so "sub" can't be created below it. The
    // result of Write is left unchecked; Sync is what has to report the failure.
    IniSettingsStore store(plain + "/sub/settings.ini");
    store.Write("Main", "Left", "1");
    EXPECT_FALSE(store.Sync());
    EXPECT_EQ(ReadFile(plain), QByteArray("x"));
}

TEST_F(IniSettingsStoreTest, OnlyARegularFileIsReadAnythingElseIsAnEmptyStore) {
    // A pipe would block the first read for good; a folder cannot be read at all.
    ASSERT_TRUE(QDir().mkpath(PathOf("folder.ini")));
    const QString fifo = PathOf("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {PathOf("folder.ini"), fifo}) {
        IniSettingsStore store(path);
        EXPECT_EQ(store.Read("Setup", "CleanUp", "-1"), "-1") << path.toStdString();
        EXPECT_FALSE(store.Write("Main", "Left", "1"));
        EXPECT_FALSE(store.Sync());
    }
    // Checks the type as well as the existence, since a save that renames a new file over the path
    // would leave a regular file there.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left in place";
}
