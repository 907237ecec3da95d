/*
 * Tests how settings travel in both directions between AppSettingsValues and a store of texts
 * named by section and key. LoadSettings and SaveAllSettings work through the SettingsStore
 * interface, so some tests run them on a real INI file and others on a double in memory that can
 * refuse single keys and logs the writes. The load tests tell apart a key that is absent, one that
 * cannot be read and one whose text is no acceptable number, as these can end in different values.
 * The last test checks the private data folder.
 */
#include "AppSettings.h"
#include "HiddenTexts.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace {

// A store in memory that can refuse single reads and writes, and records every write in order.
class StoreDouble final : public SettingsStore {
public:
    // The two results mean different things to the loader: nullopt says the key could not be read,
    // while an absent key gives the caller's default. Refusal is looked up first, so a key may
    // hold a value here and still be unreadable.
    std::optional<QString> Read(const QString& section, const QString& key,
                                const QString& defaultValue) override {
        const QString name = section + '/' + key;
        if (unreadable.count(name))
            return std::nullopt;
        const auto it = values.find(name);
        return it == values.end() ? defaultValue : it->second;
    }
    // The attempt is logged before a refusal, so writes shows what was tried, in order, and values
    // only what was stored.
    bool Write(const QString& section, const QString& key, const QString& value) override {
        const QString name = section + '/' + key;
        writes.push_back(name + '=' + value);
        if (unwritable.count(name))
            return false;
        values[name] = value;
        return true;
    }

    std::map<QString, QString> values; // "Section/Key" -> text
    std::set<QString> unreadable;
    std::set<QString> unwritable;
    QStringList writes; // "Section/Key=value"
};

// Every field, one per line, so a failing comparison names the field.
QString Describe(const AppSettingsValues& s) {
    QStringList lines;
    auto add = [&](const char* name, const QString& value) {
        lines << QString::fromLatin1(name) + '=' + value;
    };
    auto num = [&](const char* name, qint64 value) { add(name, QString::number(value)); };
    num("MainLeft", s.MainLeft);
    num("MainTop", s.MainTop);
    num("MainHeight", s.MainHeight);
    num("MainWidth", s.MainWidth);
    // The brackets make empty slots and blanks at either end of a path visible when a comparison
    // fails.
    for (const QString& path : s.MainRecentFiles)
        add("MainRecent", '[' + path + ']');
    num("EditorLeft", s.EditorLeft);
    num("EditorTop", s.EditorTop);
    for (const QString& path : s.EditorRecentFiles)
        add("EditorRecent", '[' + path + ']');
    add("AutoLoad", '[' + s.AutoLoad + ']');
    add("FontName", '[' + s.FontName + ']');
    num("FontSize", s.FontSize);
    num("Sound", s.Sound);
    num("ExitPopUp", s.ExitPopUp);
    num("Notify", s.Notify);
    num("TimeOut", s.TimeOut);
    num("IdleMin", s.IdleMin);
    num("SaveOnExit", s.SaveOnExit);
    num("CleanUp", s.CleanUp);
    num("Activate", s.RecordDefaults.Activate);
    num("Enabled", s.RecordDefaults.Enabled);
    num("BackDated", s.RecordDefaults.BackDated);
    num("Warn", s.RecordDefaults.Warn);
    num("DefaultCleanUp", s.RecordDefaults.CleanUp);
    return lines.join('\n');
}

// Every value differs from its default and from its namesake in the other section, and the
// paths hold the characters an INI file treats specially.
AppSettingsValues Distinct() {
    AppSettingsValues s;
    s.MainLeft = 120;
    s.MainTop = -45;
    // 70000 does not fit in 16 bits, so a size cut to the width of a position would not come back.
    // The editor position below takes the two 16-bit limits.
    s.MainHeight = 70000;
    s.MainWidth = 9000;
    s.MainRecentFiles = {QStringLiteral("/home/a/b, c.tms"),
                         QStringLiteral(" /lead and trail.tms "), QString(),
                         QStringLiteral("/x/semi;colon #hash=eq \"quoted\".tms")};
    s.EditorLeft = 32767;
    s.EditorTop = -32768;
    s.EditorRecentFiles = {QStringLiteral("/r&d/@at.tms"), QString(),
                           QStringLiteral("C:\\old\\back\\slash.tms"),
                           QStringLiteral("/home/ü/é, ß.tms")};
    s.AutoLoad = QStringLiteral("/home/a/auto,load.tms");
    s.FontName = QStringLiteral("DejaVu Sans, Bold");
    s.FontSize = 9;
    s.Sound = -1;
    s.ExitPopUp = -1;
    s.Notify = 0; // on by default
    s.TimeOut = 300;
    s.IdleMin = -1;
    s.SaveOnExit = -1;
    s.CleanUp = 0;
    // In the order Activate, Enabled, BackDated, Warn, CleanUp; 4 and 49 are the highest values a
    // load takes for Activate and Warn.
    s.RecordDefaults = {4, 1, 1, 49, 1};
    return s;
}

class SettingsLoadSave : public IsolatedTest {
protected:
    QString IniPath() const { return PathOf(QStringLiteral("Tamsel.ini")); }

    void SaveToIni(const AppSettingsValues& settings, bool full) {
        IniSettingsStore store(IniPath());
        SaveAllSettings(store, settings, full);
        ASSERT_TRUE(store.Sync());
    }
    // Reads through a new store, so the values come from the file and not from what the saving
    // store held in memory. The settings start fresh too, so nothing saved earlier can hide a key
    // that was not loaded.
    AppSettingsValues LoadFromIni() {
        IniSettingsStore store(IniPath());
        AppSettingsValues settings;
        LoadSettings(store, settings);
        return settings;
    }
};

// There is no INI file yet. The defaults a load puts in are set by hand on a fresh
// AppSettingsValues, and the whole descriptions are compared, so a change to another field would
// show as well.
TEST_F(SettingsLoadSave, FirstRunTakesTheDefaults) {
    AppSettingsValues expected;
    expected.MainHeight = 3960;
    expected.MainWidth = 6600;
    expected.FontSize = 12;
    expected.CleanUp = -1;
    expected.Notify = -1;
    EXPECT_EQ(Describe(LoadFromIni()), Describe(expected));
}

TEST_F(SettingsLoadSave, FullSaveRoundTripsThroughTheIniFile) {
    // An earlier save with other values must be overwritten, empty slots included.
    AppSettingsValues earlier = Distinct();
    // All slots are filled first because Distinct has an empty one in each list: if a save left
    // out empty slots, /old.tms would come back there.
    earlier.MainRecentFiles.fill(QStringLiteral("/old.tms"));
    earlier.EditorRecentFiles.fill(QStringLiteral("/old.tms"));
    SaveToIni(earlier, true);

    const AppSettingsValues saved = Distinct();
    SaveToIni(saved, true);
    EXPECT_EQ(Describe(LoadFromIni()), Describe(saved));
}

TEST_F(SettingsLoadSave, NumbersAreStoredAsPlainDecimalText) {
    SaveToIni(Distinct(), true);
    const QByteArray ini = ReadFile(IniPath());
    for (const char* line : {"Height=70000", "Top=-45", "CleanUp=1", "CleanUp=0", "Top=-32768"})
        EXPECT_TRUE(ini.contains(line)) << line << "\n" << ini.toStdString();
}

TEST_F(SettingsLoadSave, HandEditedIniFile) {
    // Keys stay apart by section, a non-number leaves the fresh value 0 rather than the default,
    // and an unquoted comma in a path (not something we write) comes back as written.
    WriteFile(QStringLiteral("Tamsel.ini"),
              "[Main]\nLeft=11\nHeight=abc\nWidth= 7000 \nPrevFile1=/home/a/b, c.tms\n"
              "PrevFile2=/x/a,b.tms\nPrevFile3=/x/a ,, b,\n"
              "[Editor]\nLeft=22\n[Setup]\nCleanUp=0\n[Defaults]\nCleanUp=1\n");
    const AppSettingsValues s = LoadFromIni();
    EXPECT_EQ(s.MainLeft, 11);
    EXPECT_EQ(s.EditorLeft, 22);
    EXPECT_EQ(s.MainHeight, 0);
    EXPECT_EQ(s.MainWidth, 7000);
    EXPECT_EQ(s.MainRecentFiles[0], QStringLiteral("/home/a/b, c.tms"));
    EXPECT_EQ(s.MainRecentFiles[1], QStringLiteral("/x/a,b.tms"));
    EXPECT_EQ(s.MainRecentFiles[2], QStringLiteral("/x/a ,, b,"));
    EXPECT_EQ(s.CleanUp, 0);
    EXPECT_EQ(s.RecordDefaults.CleanUp, 1);
}

// What one stored text gives in two fields of different width; nullopt means the load leaves the
// field as it was.
struct NumberCase {
    const char* text;
    std::optional<qint32> asPosition; // Main Left, 16-bit; nullopt: skipped
    std::optional<qint32> asSize;     // Main Height, 32-bit
};

// The text is rounded first and the range checked after: 32767.5 becomes 32768, too large for Left
// but taken by Height, while -32768.5 becomes -32768 and fits both. Halves go to the even
// neighbour, 2.5 to 2 and 3.5 to 4. The case with a lone 1 far behind the point must give 3,
// although a double would lose that digit and see 2.5. Exponents, commas, inner blanks and digits
// beyond ASCII are refused.
TEST_F(SettingsLoadSave, StoredNumbersAreReadStrictlyAndRoundedHalfToEven) {
    // No case yields 77, so a field that still holds it was skipped.
    constexpr qint32 kUntouched = 77;
    const NumberCase cases[] = {
        {"42", 42, 42},
        {" 42 ", 42, 42},
        {"\t-7\n", -7, -7},
        {"+5", 5, 5},
        {"-0", 0, 0},
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"-2.5", -2, -2},
        {"-3.5", -4, -4},
        {"2.51", 3, 3},
        {"2.4999", 2, 2},
        {"2.50000000000000000001", 3, 3},
        {".5", 0, 0},
        {"5.", 5, 5},
        {"32767", 32767, 32767},
        {"32768", std::nullopt, 32768},
        {"-32768", -32768, -32768},
        {"-32769", std::nullopt, -32769},
        {"32767.5", std::nullopt, 32768},
        {"32766.5", 32766, 32766},
        {"-32768.5", -32768, -32768},
        {"2147483647", std::nullopt, 2147483647},
        {"2147483648", std::nullopt, std::nullopt},
        {"-2147483648", std::nullopt, -2147483647 - 1},
        {"99999999999999999999999", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"&H10", std::nullopt, std::nullopt},
        {"2,5", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"\xd9\xa3", std::nullopt, std::nullopt}, // ARABIC-INDIC DIGIT THREE
    };
    for (const NumberCase& c : cases) {
        StoreDouble store;
        store.values[QStringLiteral("Main/Left")] = QString::fromUtf8(c.text);
        store.values[QStringLiteral("Main/Height")] = QString::fromUtf8(c.text);
        AppSettingsValues s;
        s.MainLeft = kUntouched;
        s.MainHeight = kUntouched;
        LoadSettings(store, s);
        EXPECT_EQ(s.MainLeft, c.asPosition.value_or(kUntouched)) << "'" << c.text << "'";
        EXPECT_EQ(s.MainHeight, c.asSize.value_or(kUntouched)) << "'" << c.text << "'";
    }
}

// Rounding comes before the range check here too: 6.5 becomes 6 and is refused, 20.5 becomes 20
// and is taken. A refused size leaves the fresh 0; the default 12 comes with an absent key, not
// with a bad one.
TEST_F(SettingsLoadSave, OnlyFontSizesFrom7To20AreTaken) {
    const struct {
        std::optional<const char*> stored; // nullopt: absent
        qint16 expected;
    } cases[] = {{"6", 0},     {"7", 7},   {"20", 20}, {"21", 0},         {"6.5", 0},
                 {"20.5", 20}, {"-12", 0}, {"abc", 0}, {std::nullopt, 12}};
    for (const auto& c : cases) {
        StoreDouble store;
        if (c.stored)
            store.values[QStringLiteral("Options/FontSize")] = QString::fromLatin1(*c.stored);
        AppSettingsValues s;
        LoadSettings(store, s);
        EXPECT_EQ(s.FontSize, c.expected) << c.stored.value_or("absent");
    }
}

// Activate takes 0 to 4 and Warn 0 to 49; a value outside leaves the fresh 0 and is not moved to
// the nearest limit. The other three are flags, where -1 and 2 both load as 1, but 40000 is beyond
// 16 bits and is skipped.
TEST_F(SettingsLoadSave, RecordDefaultsOutsideTheirRangeAreNotTaken) {
    const struct {
        const char* key;
        const char* stored;
        qint16 expected;
    } cases[] = {
        {"Activate", "4", 4}, {"Activate", "5", 0},  {"Activate", "-1", 0}, {"Warn", "49", 49},
        {"Warn", "50", 0},    {"Warn", "-1", 0},     {"Enabled", "1", 1},   {"Enabled", "-1", 1},
        {"Enabled", "0", 0},  {"BackDated", "2", 1}, {"CleanUp", "-1", 1},  {"CleanUp", "40000", 0},
    };
    for (const auto& c : cases) {
        StoreDouble store;
        store.values[QStringLiteral("Defaults/") + QLatin1String(c.key)] =
            QString::fromLatin1(c.stored);
        AppSettingsValues s;
        LoadSettings(store, s);
        const RecordDefaultsValues& d = s.RecordDefaults;
        // Keyed by the name used in the store, so the case's own key picks the field to compare.
        const std::map<QString, qint16> got = {{"Activate", d.Activate},
                                               {"Enabled", d.Enabled},
                                               {"BackDated", d.BackDated},
                                               {"Warn", d.Warn},
                                               {"CleanUp", d.CleanUp}};
        EXPECT_EQ(got.at(QLatin1String(c.key)), c.expected) << c.key << "=" << c.stored;
    }
}

// An unreadable key gets no default: Height stays at the fresh 0, while Width, which is only
// absent, becomes 6600. PrevFile2 has a value in the store, yet its slot stays empty and PrevFile3
// does not move up. CleanUp differs: a fresh object saves it as 0, as kAlwaysWritten shows, so the
// -1 is put in by the load itself.
TEST_F(SettingsLoadSave, AnUnreadableKeyKeepsItsValueAndTheOthersLoad) {
    StoreDouble store;
    store.unreadable = {QStringLiteral("Main/Height"), QStringLiteral("Setup/CleanUp"),
                        QStringLiteral("Main/PrevFile2")};
    store.values[QStringLiteral("Main/PrevFile2")] = QStringLiteral("/lost.tms");
    store.values[QStringLiteral("Main/PrevFile3")] = QStringLiteral("/kept.tms");
    AppSettingsValues s;
    LoadSettings(store, s);
    EXPECT_EQ(s.MainHeight, 0);
    EXPECT_EQ(s.MainWidth, 6600);
    EXPECT_EQ(s.CleanUp, -1) << "an unreadable Confirm Clean Up must still ask";
    EXPECT_EQ(s.MainRecentFiles[1], QString());
    EXPECT_EQ(s.MainRecentFiles[2], QStringLiteral("/kept.tms"));
    EXPECT_EQ(s.FontSize, 12);
}

// A text that is no number, an empty one, a number beyond 16 bits and an absent key all end in -1,
// so the question is still asked. A stored 1 stays 1 and is not turned into -1, unlike the flags
// under Defaults, which load as 0 or 1.
TEST_F(SettingsLoadSave, ConfirmCleanUpStaysOnUnlessTheStoreSaysOffPlainly) {
    const struct {
        std::optional<const char*> stored; // nullopt: absent
        qint16 expected;
    } cases[] = {{"0", 0}, {"-1", -1},    {"1", 1},          {"garbage", -1},
                 {"", -1}, {"99999", -1}, {std::nullopt, -1}};
    for (const auto& c : cases) {
        StoreDouble store;
        if (c.stored)
            store.values[QStringLiteral("Setup/CleanUp")] = QString::fromLatin1(*c.stored);
        AppSettingsValues s;
        LoadSettings(store, s);
        EXPECT_EQ(s.CleanUp, c.expected) << c.stored.value_or("absent");
    }
    // The INI file itself cannot be read: a folder, or a pipe, in its place.
    ASSERT_TRUE(QDir().mkpath(IniPath()));
    EXPECT_EQ(LoadFromIni().CleanUp, -1);
}

// The 13 writes that full and partial saves share, in order and with the values ForSaving gives.
// SaveOnExit must stay at index 2, as a test below replaces that entry by its position.
const QStringList kAlwaysWritten = {
    "Setup/TimeOut=300",  "Setup/IdleMin=-1",  "Setup/SaveOnExit=0", "Setup/CleanUp=0",
    "Main/PrevFile1=/m1", "Main/PrevFile2=",   "Main/PrevFile3=/m3", "Main/PrevFile4=",
    "Editor/PrevFile1=",  "Editor/PrevFile2=", "Editor/PrevFile3=",  "Editor/PrevFile4=/e4",
    "Options/AutoLoad=",
};
// The 16 writes a full save adds after the 13 above. FontSize=0 and Notifications=0 belong to
// fields that ForSaving leaves at their fresh values.
const QStringList kFullOnly = {
    "Main/Left=-15",      "Main/Top=30",          "Main/Height=4000",        "Main/Width=7080",
    "Editor/Left=5",      "Editor/Top=6",         "Options/FontName=Serif",  "Options/FontSize=0",
    "Options/Sound=-1",   "Options/ExitPopUp=-1", "Options/Notifications=0", "Defaults/Activate=2",
    "Defaults/Enabled=1", "Defaults/BackDated=0", "Defaults/Warn=14",        "Defaults/CleanUp=1",
};

AppSettingsValues ForSaving() {
    AppSettingsValues s;
    s.TimeOut = 300;
    s.IdleMin = -1;
    s.MainRecentFiles = {QStringLiteral("/m1"), QString(), QStringLiteral("/m3"), QString()};
    s.EditorRecentFiles[3] = QStringLiteral("/e4");
    s.MainLeft = -15;
    s.MainTop = 30;
    s.MainHeight = 4000;
    s.MainWidth = 7080;
    s.EditorLeft = 5;
    s.EditorTop = 6;
    s.FontName = QStringLiteral("Serif");
    s.Sound = -1;
    s.ExitPopUp = -1;
    s.RecordDefaults = {2, 1, 0, 14, 1};
    return s;
}

// The log is compared as a whole, so a missing, extra or moved write fails the test.
TEST_F(SettingsLoadSave, WhatEachSaveWritesAndInWhichOrder) {
    {
        StoreDouble store;
        SaveAllSettings(store, ForSaving(), false);
        EXPECT_EQ(store.writes, kAlwaysWritten);
    }
    {
        StoreDouble store;
        SaveAllSettings(store, ForSaving(), true);
        EXPECT_EQ(store.writes, kAlwaysWritten + kFullOnly);
    }
    {
        // With Save Settings on Exit on, even a save that is not full writes everything.
        AppSettingsValues s = ForSaving();
        s.SaveOnExit = -1;
        StoreDouble store;
        SaveAllSettings(store, s, false);
        QStringList expected = kAlwaysWritten + kFullOnly;
        expected.replace(2, QStringLiteral("Setup/SaveOnExit=-1"));
        EXPECT_EQ(store.writes, expected);
    }
}

// Three of the 13 + 16 = 29 writes are refused. All 29 must still be tried in the usual order, and
// the last one, Defaults/CleanUp, must be stored.
TEST_F(SettingsLoadSave, AFailingWriteDoesNotStopTheOthers) {
    StoreDouble store;
    store.unwritable = {QStringLiteral("Setup/TimeOut"), QStringLiteral("Main/PrevFile1"),
                        QStringLiteral("Main/Width")};
    SaveAllSettings(store, ForSaving(), true);
    EXPECT_EQ(store.writes, kAlwaysWritten + kFullOnly);
    EXPECT_EQ(store.values.size(), size_t(29 - 3));
    EXPECT_EQ(store.values.count(QStringLiteral("Main/Width")), 0u);
    EXPECT_EQ(store.values.at(QStringLiteral("Defaults/CleanUp")), QStringLiteral("1"));
}

} // namespace

class WindowsDirectoryTest : public IsolatedTest {};

// The path ends in a slash, so a file name can be appended as it is. The folder has to exist once
// the call returns and be open to its owner alone: the mask 0777 drops the file type bits, and
// exactly 0700 must be left.
TEST_F(WindowsDirectoryTest, IsThePrivateDataFolder) {
    const QString folder = WindowsDirectory();
    EXPECT_EQ(folder, PathOf("data/") + AppTitle() + '/');
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
