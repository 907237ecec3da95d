/*
 * Keeps one JSON object per event file, under the file's absolute path, in a single shared state
 * file. Reading checks the whole file with IsState, then turns one entry into a ShownState, where
 * a missing or malformed field becomes its default. Recording hands UpdateStateFile a change that
 * parses the current contents, prunes them, replaces one entry and serializes the whole again.
 */
#include "ShownDays.h"

#include "StateFile.h"
#include "UserFolders.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Far more than the state of any number of files a user keeps; a larger file is not ours.
constexpr qint64 MostBytes = 1 << 20;

// These names are the stored format: after renaming one, values saved under the old name read as
// absent.
const QString LastDayKey = QStringLiteral("lastShown");
const QString ServerKey = QStringLiteral("notificationServer");
const QString IdKey = QStringLiteral("notificationId");
const QString OfWindowKey = QStringLiteral("notificationOfWindow");
const QString LaterKey = QStringLiteral("laterUntil");
const QString DoneKey = QStringLiteral("done");
// A day a reminder could be told on: at most two days back (backdated).
constexpr int DoneKeptDays = 3;

QJsonObject Parse(QByteArrayView bytes) {
    if (bytes.size() > MostBytes)
        return {};
    return QJsonDocument::fromJson(bytes.toByteArray()).object();
}

// An object of an object for each file: anything else is no state this program wrote.
bool IsState(QByteArrayView bytes) {
    if (bytes.size() > MostBytes)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray());
    if (!document.isObject())
        return false;
    const QJsonObject all = document.object();
    // An empty object passes; {"a": 1} is refused, since its value is no object.
    return std::all_of(all.begin(), all.end(), [](const QJsonValue& v) { return v.isObject(); });
}

// Relative paths resolve against the current directory, but symbolic links are not followed, so a
// link and its target have separate entries.
QString Key(const QString& eventFile) {
    return QFileInfo(eventFile).absoluteFilePath();
}

} // namespace

ShownDays::ShownDays(QString statePath) : path_(std::move(statePath)) {}

QString ShownDays::DefaultPath() {
    return StateFolder() + QStringLiteral("shown.json");
}

ShownState ShownDays::Of(const QString& eventFile, QString* notice) const {
    const std::optional<QByteArray> bytes = ReadStateFile(path_, IsState, notice);
    if (!bytes)
        return {};
    const QJsonObject entry = Parse(*bytes).value(Key(eventFile)).toObject();
    ShownState state;
    state.lastDay = QDate::fromString(entry.value(LastDayKey).toString(), Qt::ISODate);
    state.laterUntil = QDateTime::fromString(entry.value(LaterKey).toString(), Qt::ISODate);
    for (const QJsonValue& key : entry.value(DoneKey).toArray())
        if (key.isString())
            state.done << key.toString();
    const double id = entry.value(IdKey).toDouble();
    // The range is checked before the cast, which is undefined for a double that does not fit. An
    // absent id reads as 0 and a fraction such as 7.5 differs from its cast 7; both leave the
    // notification unset.
    if (id >= 1 && id <= 0xFFFFFFFFu && id == static_cast<quint32>(id)) {
        state.notification.server = entry.value(ServerKey).toString();
        state.notification.id = static_cast<quint32>(id);
        state.notificationOfWindow = entry.value(OfWindowKey).toBool();
    }
    return state;
}

bool ShownDays::Record(const QString& eventFile, const ShownState& state, QString* notice,
                       QString* error) const {
    // May run again when the replacement is contended, so it builds everything from old and
    // changes nothing outside itself.
    const auto change = [&](const std::optional<QByteArray>& old) {
        QJsonObject all = old ? Parse(*old) : QJsonObject();
        for (auto it = all.begin(); it != all.end();)
            it = QFileInfo::exists(it.key()) ? it + 1 : all.erase(it);
        QJsonObject entry;
        if (state.lastDay.isValid())
            entry.insert(LastDayKey, state.lastDay.toString(Qt::ISODate));
        if (state.notification.id != 0) {
            entry.insert(ServerKey, state.notification.server);
            entry.insert(IdKey, static_cast<double>(state.notification.id));
            if (state.notificationOfWindow)
                entry.insert(OfWindowKey, true);
        }
        if (state.laterUntil.isValid())
            entry.insert(LaterKey, state.laterUntil.toString(Qt::ISODate));
        // A key begins with its day; one whose day can no more be told is dropped.
        QJsonArray done;
        // ISO dates sort as text: with last day 2024-03-10, a key of 2024-03-07 stays and one of
        // 2024-03-06 goes. Without a valid last day, all keys stay.
        const QString oldest = state.lastDay.isValid()
                                   ? state.lastDay.addDays(-DoneKeptDays).toString(Qt::ISODate)
                                   : QString();
        for (const QString& key : state.done)
            if (key.left(10) >= oldest)
                done.append(key);
        if (!done.isEmpty())
            entry.insert(DoneKey, done);
        // Replaces the whole entry, so a field the caller left unset is lost from the file.
        all.insert(Key(eventFile), entry);
        return std::optional<QByteArray>(QJsonDocument(all).toJson());
    };
    QString failure;
    if (UpdateStateFile(path_, IsState, change, notice, &failure))
        return true;
    if (error)
        *error = QStringLiteral("The reminders shown are not remembered: ") + failure +
                 (failure.endsWith('.') ? QString() : QStringLiteral("."));
    return false;
}
