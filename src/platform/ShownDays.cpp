#include "ShownDays.h"

#include "FileIo.h"
#include "FileReplacement.h"
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

namespace {

// Far more than the state of any number of files a user keeps; a larger file is not ours.
constexpr qint64 MostBytes = 1 << 20;

const QString LastDayKey = QStringLiteral("lastShown");
const QString ServerKey = QStringLiteral("notificationServer");
const QString IdKey = QStringLiteral("notificationId");
const QString OfWindowKey = QStringLiteral("notificationOfWindow");
const QString LaterKey = QStringLiteral("laterUntil");
const QString DoneKey = QStringLiteral("done");
// A day a reminder could be told on: at most two days back (backdated).
constexpr int DoneKeptDays = 3;

QJsonObject Parse(QFile& file) {
    if (file.size() > MostBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MostBytes));
    return document.isObject() ? document.object() : QJsonObject();
}

QString Key(const QString& eventFile) {
    return QFileInfo(eventFile).absoluteFilePath();
}

} // namespace

ShownDays::ShownDays(QString statePath) : path_(std::move(statePath)) {}

QString ShownDays::DefaultPath() {
    return StateFolder() + QStringLiteral("shown.json");
}

ShownState ShownDays::Of(const QString& eventFile) const {
    QFile file;
    if (!OpenRegularFileForReading(file, path_))
        return {};
    const QJsonObject entry = Parse(file).value(Key(eventFile)).toObject();
    ShownState state;
    state.lastDay = QDate::fromString(entry.value(LastDayKey).toString(), Qt::ISODate);
    state.laterUntil = QDateTime::fromString(entry.value(LaterKey).toString(), Qt::ISODate);
    for (const QJsonValue& key : entry.value(DoneKey).toArray())
        if (key.isString())
            state.done << key.toString();
    const double id = entry.value(IdKey).toDouble();
    if (id >= 1 && id <= 0xFFFFFFFFu && id == static_cast<quint32>(id)) {
        state.notification.server = entry.value(ServerKey).toString();
        state.notification.id = static_cast<quint32>(id);
        state.notificationOfWindow = entry.value(OfWindowKey).toBool();
    }
    return state;
}

bool ShownDays::Record(const QString& eventFile, const ShownState& state) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    FileReplacement replacement;
    if (!replacement.Begin(path_, FileReplacement::Target::MayBeNew))
        return false;
    QJsonObject all;
    if (replacement.ReadDescriptor() >= 0) {
        QFile file;
        if (file.open(replacement.ReadDescriptor(), QIODevice::ReadOnly,
                      QFileDevice::DontCloseHandle))
            all = Parse(file);
    }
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
    const QString oldest = state.lastDay.isValid()
                               ? state.lastDay.addDays(-DoneKeptDays).toString(Qt::ISODate)
                               : QString();
    for (const QString& key : state.done)
        if (key.left(10) >= oldest)
            done.append(key);
    if (!done.isEmpty())
        entry.insert(DoneKey, done);
    all.insert(Key(eventFile), entry);
    return replacement.Write(QJsonDocument(all).toJson()) && replacement.Commit();
}
