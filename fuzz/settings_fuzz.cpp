// Reading the settings from an INI file in any state. Every value taken is within what its
// users rely on, and the settings read, saved in full and read again come back the same.

#include "AppSettings.h"
#include "FuzzSupport.h"
#include "Options.h"
#include "SettingsStore.h"

#include <QFile>

namespace {

// The round trip is judged field by field here, so a setting this list does not name can be lost
// between save and load without failing the check. A setting added later needs its comparison
// here.
bool Same(const AppSettingsValues& a, const AppSettingsValues& b) {
    const RecordDefaultsValues &x = a.RecordDefaults, &y = b.RecordDefaults;
    return a.MainLeft == b.MainLeft && a.MainTop == b.MainTop && a.MainHeight == b.MainHeight &&
           a.MainWidth == b.MainWidth && a.MainRecentFiles == b.MainRecentFiles &&
           a.EditorLeft == b.EditorLeft && a.EditorTop == b.EditorTop &&
           a.EditorRecentFiles == b.EditorRecentFiles && a.AutoLoad == b.AutoLoad &&
           a.FontName == b.FontName && a.FontSize == b.FontSize && a.Sound == b.Sound &&
           a.ExitPopUp == b.ExitPopUp && a.TimeOut == b.TimeOut && a.IdleMin == b.IdleMin &&
           a.SaveOnExit == b.SaveOnExit && a.CleanUp == b.CleanUp && x.Activate == y.Activate &&
           x.Enabled == y.Enabled && x.BackDated == y.BackDated && x.Warn == y.Warn &&
           x.CleanUp == y.CleanUp;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16 * 1024)
        return 0;
    const QString folder = FuzzFolder();
    const QString path = folder + QStringLiteral("settings.ini");
    const QString saved = folder + QStringLiteral("saved.ini");
    // Nothing stored by a previous input may stand in for a value that this save leaves out.
    QFile::remove(saved);
    FUZZ_CHECK(WriteWholeFile(
        path, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))));

    AppSettingsValues loaded;
    {
        IniSettingsStore store(path);
        LoadSettings(store, loaded);
    }
    // A size of 0 is accepted beside the range; any other value outside it fails.
    FUZZ_CHECK(loaded.FontSize == 0 ||
               (loaded.FontSize >= kMinFontSize && loaded.FontSize <= kMaxFontSize));
    const RecordDefaultsValues& d = loaded.RecordDefaults;
    FUZZ_CHECK(d.Activate >= 0 && d.Activate <= 4 && d.Warn >= 0 && d.Warn <= 49);
    for (qint16 flag : {d.Enabled, d.BackDated, d.CleanUp})
        FUZZ_CHECK(flag == 0 || flag == 1);

    {
        // Sync is checked while the store still exists, so that a failed write shows up here and
        // not as a difference in the values read back below.
        IniSettingsStore store(saved);
        SaveAllSettings(store, loaded, true);
        FUZZ_CHECK(store.Sync());
    }
    AppSettingsValues again;
    {
        IniSettingsStore store(saved);
        LoadSettings(store, again);
    }
    // The comparison is with the values loaded, not with the input: whatever the first load made
    // of an odd entry is what has to survive.
    FUZZ_CHECK(Same(loaded, again));
    return 0;
}
