#include "AppSettings.h"

#include "Options.h"
#include "SettingsStore.h"

#include <limits>
#include <optional>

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

QString PrevFileKey(int slot) {
    return QStringLiteral("PrevFile") + QString::number(slot);
}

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

// Reads one numeric key into target. Absent keys take defaultValue; an unreadable store or a
// text that is not a number within min..max leaves target as it was.
template <typename T>
void ReadNumber(SettingsStore& store, const QString& section, const QString& key,
                qint64 defaultValue, qint64 min, qint64 max, T& target) {
    const std::optional<QString> text = store.Read(section, key, QString::number(defaultValue));
    if (!text)
        return;
    const std::optional<qint64> number = StoredNumber(*text);
    if (number && *number >= min && *number <= max)
        target = static_cast<T>(*number);
}

void ReadText(SettingsStore& store, const QString& section, const QString& key, QString& target) {
    if (const std::optional<QString> text = store.Read(section, key, QString()))
        target = *text;
}

// Check-box values are 0 or 1 in the editor; any other non-zero value counts as on.
void ReadCheckBox(SettingsStore& store, const QString& key, qint16& target) {
    qint16 value = target;
    ReadNumber(store, kDefaults, key, 0, kMin16, kMax16, value);
    target = value != 0 ? 1 : 0;
}

void WriteNumber(SettingsStore& store, const QString& section, const QString& key, qint64 value) {
    store.Write(section, key, QString::number(value)); // a failing write is skipped
}

} // namespace

void LoadSettings(SettingsStore& store, AppSettingsValues& settings) {
    ReadNumber(store, kMain, QStringLiteral("Left"), 0, kMin16, kMax16, settings.MainLeft);
    ReadNumber(store, kMain, QStringLiteral("Top"), 0, kMin16, kMax16, settings.MainTop);
    ReadNumber(store, kMain, QStringLiteral("Height"), 3960, kMin32, kMax32, settings.MainHeight);
    ReadNumber(store, kMain, QStringLiteral("Width"), 6600, kMin32, kMax32, settings.MainWidth);
    for (int slot = 1; slot <= 4; ++slot)
        ReadText(store, kMain, PrevFileKey(slot), settings.MainRecentFiles[slot - 1]);

    ReadNumber(store, kEditor, QStringLiteral("Left"), 0, kMin16, kMax16, settings.EditorLeft);
    ReadNumber(store, kEditor, QStringLiteral("Top"), 0, kMin16, kMax16, settings.EditorTop);
    for (int slot = 1; slot <= 4; ++slot)
        ReadText(store, kEditor, PrevFileKey(slot), settings.EditorRecentFiles[slot - 1]);

    ReadText(store, kOptions, QStringLiteral("AutoLoad"), settings.AutoLoad);
    ReadText(store, kOptions, QStringLiteral("FontName"), settings.FontName);
    // A size the message box cannot take is not taken at all.
    ReadNumber(store, kOptions, QStringLiteral("FontSize"), 12, kMinFontSize, kMaxFontSize,
               settings.FontSize);
    ReadNumber(store, kOptions, QStringLiteral("Sound"), 0, kMin16, kMax16, settings.Sound);
    ReadNumber(store, kOptions, QStringLiteral("ExitPopUp"), 0, kMin16, kMax16, settings.ExitPopUp);

    ReadNumber(store, kSetup, QStringLiteral("TimeOut"), 0, kMin16, kMax16, settings.TimeOut);
    ReadNumber(store, kSetup, QStringLiteral("IdleMin"), 0, kMin16, kMax16, settings.IdleMin);
    ReadNumber(store, kSetup, QStringLiteral("SaveOnExit"), 0, kMin16, kMax16, settings.SaveOnExit);
    // Confirm Clean Up guards against deletions without a question: a value that cannot be read
    // leaves it on, never off.
    settings.CleanUp = -1;
    ReadNumber(store, kSetup, QStringLiteral("CleanUp"), -1, kMin16, kMax16, settings.CleanUp);

    // The editor puts these straight into its list, check boxes and scroll bar, so a value it
    // cannot show is not taken.
    RecordDefaultsValues& defaults = settings.RecordDefaults;
    ReadNumber(store, kDefaults, QStringLiteral("Activate"), 0, 0, 4, defaults.Activate);
    ReadCheckBox(store, QStringLiteral("Enabled"), defaults.Enabled);
    ReadCheckBox(store, QStringLiteral("BackDated"), defaults.BackDated);
    ReadNumber(store, kDefaults, QStringLiteral("Warn"), 0, 0, 49, defaults.Warn);
    ReadCheckBox(store, QStringLiteral("CleanUp"), defaults.CleanUp);
}

void SaveAllSettings(SettingsStore& store, const AppSettingsValues& settings, bool full) {
    WriteNumber(store, kSetup, QStringLiteral("TimeOut"), settings.TimeOut);
    WriteNumber(store, kSetup, QStringLiteral("IdleMin"), settings.IdleMin);
    WriteNumber(store, kSetup, QStringLiteral("SaveOnExit"), settings.SaveOnExit);
    WriteNumber(store, kSetup, QStringLiteral("CleanUp"), settings.CleanUp);
    for (int slot = 1; slot <= 4; ++slot)
        store.Write(kMain, PrevFileKey(slot), settings.MainRecentFiles[slot - 1]);
    for (int slot = 1; slot <= 4; ++slot)
        store.Write(kEditor, PrevFileKey(slot), settings.EditorRecentFiles[slot - 1]);
    store.Write(kOptions, QStringLiteral("AutoLoad"), settings.AutoLoad);

    if (full || settings.SaveOnExit != 0) {
        WriteNumber(store, kMain, QStringLiteral("Left"), settings.MainLeft);
        WriteNumber(store, kMain, QStringLiteral("Top"), settings.MainTop);
        WriteNumber(store, kMain, QStringLiteral("Height"), settings.MainHeight);
        WriteNumber(store, kMain, QStringLiteral("Width"), settings.MainWidth);
        WriteNumber(store, kEditor, QStringLiteral("Left"), settings.EditorLeft);
        WriteNumber(store, kEditor, QStringLiteral("Top"), settings.EditorTop);
        store.Write(kOptions, QStringLiteral("FontName"), settings.FontName);
        WriteNumber(store, kOptions, QStringLiteral("FontSize"), settings.FontSize);
        WriteNumber(store, kOptions, QStringLiteral("Sound"), settings.Sound);
        WriteNumber(store, kOptions, QStringLiteral("ExitPopUp"), settings.ExitPopUp);
        const RecordDefaultsValues& defaults = settings.RecordDefaults;
        WriteNumber(store, kDefaults, QStringLiteral("Activate"), defaults.Activate);
        WriteNumber(store, kDefaults, QStringLiteral("Enabled"), defaults.Enabled);
        WriteNumber(store, kDefaults, QStringLiteral("BackDated"), defaults.BackDated);
        WriteNumber(store, kDefaults, QStringLiteral("Warn"), defaults.Warn);
        WriteNumber(store, kDefaults, QStringLiteral("CleanUp"), defaults.CleanUp);
    }

    // TODO(protection): rewrite the protection file here, from the current protection state,
    // once that state exists. Until then SaveAllSettings writes the settings store only.
}
