/*
 * Checks the four-slot list of recent files: adding a path, counting the slots and turning a path
 * into a menu caption and back. AddRecentFile changes the list in place and returns a length, so
 * the table test checks both results for each case. Empty slots may lie between used ones, and the
 * cases fix how such holes count and move.
 */
#include "RecentFiles.h"

#include <gtest/gtest.h>

namespace {

struct AddCase {
    const char* name;
    RecentFiles before;
    QString path;
    RecentFiles after;
    int length; // what the window shows
};

// Brackets keep empty slots and outer spaces visible in a failure: A, nothing, C, nothing prints
// as [/home/u/A.tms][][/home/u/C.tms][].
QString Show(const RecentFiles& list) {
    QString out;
    for (const QString& slot : list)
        out += '[' + slot + ']';
    return out;
}

TEST(SettingsRecentFiles, AddRecentFile) {
    const QString A = QStringLiteral("/home/u/A.tms");
    const QString B = QStringLiteral("/home/u/B.tms");
    const QString C = QStringLiteral("/home/u/C.tms");
    const QString D = QStringLiteral("/home/u/D.tms");
    const QString E = QStringLiteral("/home/u/E.tms");
    const QString a = A.toLower();
    const QString none;
    // Paths are compared without outer spaces and letter case, but the new text is stored exactly
    // as given. A match leaves its old slot and the entries above it move down one; without a
    // match they all move down, and a full list loses slot 4.
    const AddCase cases[] = {
        {"moves a listed path to the top", {A, B, C, none}, B, {B, A, C, none}, 3},
        {"a full list drops slot 4", {A, B, C, D}, E, {E, A, B, C}, 4},
        {"other letter case replaces the text", {A, none, none, none}, a, {a, none, none, none}, 1},
        {"first path of an empty list", {none, none, none, none}, A, {A, none, none, none}, 1},
        {"a new path goes to the top", {A, B, none, none}, C, {C, A, B, none}, 3},
        {"surrounding spaces and case do not count",
         {A, B, C, none},
         "  " + C.toUpper() + " ",
         {"  " + C.toUpper() + " ", A, B, none},
         3},
        {"a match in slot 4 of a full list", {A, B, C, D}, D, {D, A, B, C}, 4},
        {"slot 1 again changes only its text",
         {A, B, none, none},
         a + ' ',
         {a + ' ', B, none, none},
         2},
        {"an empty path changes nothing", {A, none, C, none}, none, {A, none, C, none}, 3},
        {"an empty path on an empty list",
         {none, none, none, none},
         none,
         {none, none, none, none},
         0},
        {"a hole below the length counts as an entry", {A, none, C, none}, D, {D, A, none, C}, 4},
        // The length is taken before the move: entry 3 is rebuilt with no path rather than
        // left showing C.
        {"a hole moves down when an entry below it moves",
         {A, none, C, none},
         C,
         {C, A, none, none},
         3},
    };
    for (const AddCase& c : cases) {
        // The cases are const, so each one works on a copy that AddRecentFile may change.
        RecentFiles list = c.before;
        // The length can exceed the highest slot in use afterwards: moving C up in {A, none, C,
        // none} leaves {C, A, none, none} and still returns 3.
        EXPECT_EQ(AddRecentFile(c.path, list), c.length) << c.name;
        EXPECT_EQ(Show(list), Show(c.after)) << c.name;
    }
}

TEST(SettingsRecentFiles, LengthIsTheHighestSlotInUse) {
    const QString A = QStringLiteral("/a.tms");
    EXPECT_EQ(RecentFileCount({}), 0);
    EXPECT_EQ(RecentFileCount({A, QString(), QString(), QString()}), 1);
    // Holes count, so a single path in slot 3 gives 3, not 1.
    EXPECT_EQ(RecentFileCount({QString(), QString(), A, QString()}), 3);
    EXPECT_EQ(RecentFileCount({QString(), QString(), QString(), A}), 4);
}

TEST(SettingsRecentFiles, OnlySpacesAreTrimmedWhenComparing) {
    // A tab is part of the name, so this is another file.
    RecentFiles list = {QStringLiteral("/a.tms"), QString(), QString(), QString()};
    // A length of 2 shows that no match was found; had the tab been trimmed, the old entry would
    // have been replaced and the length would be 1.
    EXPECT_EQ(AddRecentFile(QStringLiteral("/a.tms\t"), list), 2);
    EXPECT_EQ(list[1], QStringLiteral("/a.tms"));
}

TEST(SettingsRecentFiles, CaptionShowsThePathUnchanged) {
    const QString path = QStringLiteral("/home/R&D/a && b.tms");
    for (int k = 1; k <= 4; ++k) {
        const QString caption = RecentFileCaption(k, path);
        // Ampersands inside the path are not doubled, so the way back must drop only the leading
        // "&k " and leave the others alone.
        EXPECT_EQ(caption, '&' + QString::number(k) + ' ' + path);
        EXPECT_EQ(RecentFileFromCaption(caption), path);
    }
    // An empty path still gets its number and the trailing space, and must come back as empty
    // text.
    EXPECT_EQ(RecentFileCaption(2, QString()), QStringLiteral("&2 "));
    EXPECT_EQ(RecentFileFromCaption(RecentFileCaption(2, QString())), QString());
}

} // namespace
