#include "AppSettings.h"

#include "HiddenTexts.h"
#include "Options.h"
#include "Protection.h"
#include "ReminderEngine.h"
#include "SettingsStore.h"
#include "UserFolders.h"

#include <QDir>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kEditor = QStringLiteral("Editor");
const QString kOptions = QStringLiteral("Options");
const QString kSetup = QStringLiteral("Setup");
const QString kDefaults = QStringLiteral("Defaults");

constexpr qint64 kMin16 = std::numeric_limits<qint16>::min();
constexpr qint64 kMax16 = std::numeric_limits<qint16>::max();
constexpr qint64 kMin32 = std::numeric_limits<qint32>::min();
constexpr qint64 kMax32 = std::numeric_limits<qint32>::max();

bool IsAsciiDigit(QChar c) {
    return c >= '0' && c <= '9';
}

// A stored number as we write it ("-1", "3960") or as a user may have edited it: blanks around
// it, a sign, digits, and a decimal fraction that rounds half to even ("2.5" is 2, " 3.5 " is
// 4). Letters, exponents, hex prefixes, blanks inside and an empty text are not numbers. The
// rounding is done on the digits, so long fractions round exactly.
std::optional<qint64> StoredNumber(const QString& text) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // Far beyond any 32-bit value, so a longer number is simply out of range.
    constexpr qint64 kTooLarge = qint64(1) << 40;
    qint64 whole = 0;
    qsizetype digits = 0;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits)
        whole = std::min(whole * 10 + (s[i].unicode() - '0'), kTooLarge);
    int firstFraction = 0;
    bool restOfFraction = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (qsizetype k = 0; i < s.size() && IsAsciiDigit(s[i]); ++i, ++k, ++digits) {
            const int d = s[i].unicode() - '0';
            if (k == 0)
                firstFraction = d;
            else if (d != 0)
                restOfFraction = true;
        }
    }
    if (digits == 0 || i != s.size())
        return std::nullopt;
    const bool above = firstFraction > 5 || (firstFraction == 5 && restOfFraction);
    const bool half = firstFraction == 5 && !restOfFraction;
    if (above || (half && whole % 2 != 0))
        ++whole;
    return negative ? -whole : whole;
}

// What a key holds: a number within min..max, a check box of the editor (any value other than
// 0 counts as checked, taken as 1), or a text.
enum class KeyKind { Number, CheckBox, Text };

// When SaveAllSettings writes a key: in every save, or only in a full one.
enum class Saved { Always, Full };

using FieldRef = std::variant<qint16*, qint32*, QString*>;

// One key of the store and the field of AppSettingsValues it fills.
struct SettingKey {
    const QString& section;
    QString key;
    KeyKind kind;
    qint64 defaultValue;
    qint64 min, max;
    Saved saved;
    FieldRef (*field)(AppSettingsValues&);
};

// Every key, in the order LoadSettings reads them.
const std::vector<SettingKey>& Keys() {
    using S = AppSettingsValues;
    constexpr auto N = KeyKind::Number;
    constexpr auto B = KeyKind::CheckBox;
    constexpr auto T = KeyKind::Text;
    constexpr auto A = Saved::Always;
    constexpr auto F = Saved::Full;
    static const std::vector<SettingKey> keys{
        {kMain, "Left", N, 0, kMin16, kMax16, F, [](S& s) -> FieldRef { return &s.MainLeft; }},
        {kMain, "Top", N, 0, kMin16, kMax16, F, [](S& s) -> FieldRef { return &s.MainTop; }},
        {kMain, "Height", N, 3960, kMin32, kMax32, F,
         [](S& s) -> FieldRef { return &s.MainHeight; }},
        {kMain, "Width", N, 6600, kMin32, kMax32, F, [](S& s) -> FieldRef { return &s.MainWidth; }},
        {kMain, "PrevFile1", T, 0, 0, 0, A, [](S& s) -> FieldRef { return &s.MainRecentFiles[0]; }},
        {kMain, "PrevFile2", T, 0, 0, 0, A, [](S& s) -> FieldRef { return &s.MainRecentFiles[1]; }},
        {kMain, "PrevFile3", T, 0, 0, 0, A, [](S& s) -> FieldRef { return &s.MainRecentFiles[2]; }},
        {kMain, "PrevFile4", T, 0, 0, 0, A, [](S& s) -> FieldRef { return &s.MainRecentFiles[3]; }},
        {kEditor, "Left", N, 0, kMin16, kMax16, F, [](S& s) -> FieldRef { return &s.EditorLeft; }},
        {kEditor, "Top", N, 0, kMin16, kMax16, F, [](S& s) -> FieldRef { return &s.EditorTop; }},
        {kEditor, "PrevFile1", T, 0, 0, 0, A,
         [](S& s) -> FieldRef { return &s.EditorRecentFiles[0]; }},
        {kEditor, "PrevFile2", T, 0, 0, 0, A,
         [](S& s) -> FieldRef { return &s.EditorRecentFiles[1]; }},
        {kEditor, "PrevFile3", T, 0, 0, 0, A,
         [](S& s) -> FieldRef { return &s.EditorRecentFiles[2]; }},
        {kEditor, "PrevFile4", T, 0, 0, 0, A,
         [](S& s) -> FieldRef { return &s.EditorRecentFiles[3]; }},
        {kOptions, "AutoLoad", T, 0, 0, 0, A, [](S& s) -> FieldRef { return &s.AutoLoad; }},
        {kOptions, "FontName", T, 0, 0, 0, F, [](S& s) -> FieldRef { return &s.FontName; }},
        // A size the message box cannot take is not taken at all.
        {kOptions, "FontSize", N, 12, kMinFontSize, kMaxFontSize, F,
         [](S& s) -> FieldRef { return &s.FontSize; }},
        {kOptions, "Sound", N, 0, kMin16, kMax16, F, [](S& s) -> FieldRef { return &s.Sound; }},
        {kOptions, "ExitPopUp", N, 0, kMin16, kMax16, F,
         [](S& s) -> FieldRef { return &s.ExitPopUp; }},
        {kOptions, "Notifications", N, -1, kMin16, kMax16, F,
         [](S& s) -> FieldRef { return &s.Notify; }},
        {kSetup, "TimeOut", N, 0, kMin16, kMax16, A, [](S& s) -> FieldRef { return &s.TimeOut; }},
        {kSetup, "IdleMin", N, 0, kMin16, kMax16, A, [](S& s) -> FieldRef { return &s.IdleMin; }},
        {kSetup, "SaveOnExit", N, 0, kMin16, kMax16, A,
         [](S& s) -> FieldRef { return &s.SaveOnExit; }},
        {kSetup, "CleanUp", N, -1, kMin16, kMax16, A, [](S& s) -> FieldRef { return &s.CleanUp; }},
        // The editor puts these straight into its list, check boxes and scroll bar, so a value
        // it cannot show is not taken.
        {kDefaults, "Activate", N, 0, 0, 4, F,
         [](S& s) -> FieldRef { return &s.RecordDefaults.Activate; }},
        {kDefaults, "Enabled", B, 0, kMin16, kMax16, F,
         [](S& s) -> FieldRef { return &s.RecordDefaults.Enabled; }},
        {kDefaults, "BackDated", B, 0, kMin16, kMax16, F,
         [](S& s) -> FieldRef { return &s.RecordDefaults.BackDated; }},
        {kDefaults, "Warn", N, 0, 0, 49, F,
         [](S& s) -> FieldRef { return &s.RecordDefaults.Warn; }},
        {kDefaults, "CleanUp", B, 0, kMin16, kMax16, F,
         [](S& s) -> FieldRef { return &s.RecordDefaults.CleanUp; }},
    };
    return keys;
}

// Reads one key into its field. Absent keys take their default; an unreadable store or a text
// that is not a number within min..max leaves the field as it was.
void Read(SettingsStore& store, const SettingKey& row, AppSettingsValues& settings) {
    const FieldRef field = row.field(settings);
    if (row.kind == KeyKind::Text) {
        if (const std::optional<QString> text = store.Read(row.section, row.key, QString()))
            *std::get<QString*>(field) = *text;
        return;
    }
    const std::optional<QString> text =
        store.Read(row.section, row.key, QString::number(row.defaultValue));
    if (!text)
        return;
    const std::optional<qint64> number = StoredNumber(*text);
    const bool taken = number && *number >= row.min && *number <= row.max;
    std::visit(
        [&](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (!std::is_same_v<T, QString>) {
                if (taken)
                    *target = static_cast<T>(*number);
                if (row.kind == KeyKind::CheckBox)
                    *target = *target != 0 ? 1 : 0;
            }
        },
        field);
}

// A failing write is skipped.
void Write(SettingsStore& store, const SettingKey& row, AppSettingsValues& settings) {
    const QString text = std::visit(
        [](auto* value) {
            if constexpr (std::is_same_v<std::remove_pointer_t<decltype(value)>, QString>)
                return *value;
            else
                return QString::number(*value);
        },
        row.field(settings));
    store.Write(row.section, row.key, text);
}

} // namespace

void LoadSettings(SettingsStore& store, AppSettingsValues& settings) {
    // Confirm Clean Up guards against deletions without a question: a value that cannot be read
    // leaves it on, never off.
    settings.CleanUp = -1;
    for (const SettingKey& row : Keys())
        Read(store, row, settings);
}

void SaveAllSettings(SettingsStore& store, const AppSettingsValues& settings, bool full) {
    AppSettingsValues values = settings;
    // The keys of every save begin with the Setup section; the rest follow in reading order.
    for (const SettingKey& row : Keys())
        if (row.saved == Saved::Always && &row.section == &kSetup)
            Write(store, row, values);
    for (const SettingKey& row : Keys())
        if (row.saved == Saved::Always && &row.section != &kSetup)
            Write(store, row, values);
    if (full || settings.SaveOnExit != 0)
        for (const SettingKey& row : Keys())
            if (row.saved == Saved::Full)
                Write(store, row, values);
}

namespace {
const QString kPublish = QStringLiteral("Publish");
} // namespace

PublishSettings ReadPublishSettings(SettingsStore& store) {
    return {store.Read(kPublish, QStringLiteral("URL"), QString()).value_or(QString()).trimmed(),
            store.Read(kPublish, QStringLiteral("User"), QString()).value_or(QString()),
            store.Read(kPublish, QStringLiteral("File"), QString()).value_or(QString()),
            store.Read(kPublish, QStringLiteral("Sync"), QString()).value_or(QString()).trimmed() ==
                QStringLiteral("1")};
}

bool SavePublishSettings(SettingsStore& store, const PublishSettings& publish) {
    const bool url = store.Write(kPublish, QStringLiteral("URL"), publish.Url.trimmed());
    const bool user = store.Write(kPublish, QStringLiteral("User"), publish.User);
    const bool file = store.Write(kPublish, QStringLiteral("File"), publish.File);
    const bool sync = store.Write(kPublish, QStringLiteral("Sync"),
                                  publish.Sync ? QStringLiteral("1") : QStringLiteral("0"));
    return url && user && file && sync && store.Sync();
}

QString PublishedFile(const PublishSettings& publish) {
    if (publish.File.isEmpty() || QDir::isAbsolutePath(publish.File))
        return publish.File;
    return QDir::home().filePath(publish.File);
}

QString WindowsDirectory() {
    return UserDataFolder(AppTitle());
}

QString AutoLoadFile(const AppSettingsValues& settings) {
    if (settings.AutoLoad.isEmpty() || QDir::isAbsolutePath(settings.AutoLoad))
        return settings.AutoLoad;
    return QDir::home().filePath(settings.AutoLoad);
}

ScanSettings ScanSettingsOf(const AppSettingsValues& settings, const QString& rangeDays) {
    ScanSettings scan;
    scan.confirmCleanUp = settings.CleanUp != 0;
    scan.sound = settings.Sound != 0;
    scan.rangeDays = rangeDays;
    return scan;
}

EventRecord DefaultsRecord(const RecordDefaultsValues& defaults) {
    EventRecord r;
    r.Activate = defaults.Activate;
    r.Enabled = defaults.Enabled;
    r.BackDated = defaults.BackDated;
    r.Warn = defaults.Warn;
    r.CleanUp = defaults.CleanUp;
    return r;
}

void SaveSettingsAndProtection(SettingsStore& store, const AppSettingsValues& settings,
                               Protection& protection, bool full) {
    SaveAllSettings(store, settings, full);
    store.Sync();
    protection.file.WriteProtectionFile(protection.password);
}
