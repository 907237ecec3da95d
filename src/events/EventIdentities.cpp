#include "EventIdentities.h"

#include "FileIo.h"
#include "FileReplacement.h"
#include "RecordRuns.h"
#include "Sha256.h"
#include "TextCuts.h"
#include "UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unordered_map>
#include <xxhash.h>

namespace {

constexpr QByteArrayView Magic = "tamsel identities 1\n";
constexpr qsizetype StemBytes = 16;
// digest, date, stem, number
constexpr qsizetype EntryBytes = 8 + DateLength + StemBytes + 4;

void PutU64(QByteArray& out, quint64 v) {
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}
quint64 GetU64(const char* at) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<uchar>(at[i]);
    return v;
}
quint32 GetU32(const char* at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uchar>(at[i]);
    return v;
}

// An identity as the side file holds it: the 16 bytes of its hex digits and its number (0 for
// none); nullopt for one of another form, which this program never makes.
std::optional<std::pair<QByteArray, quint32>> Packed(const QByteArray& id) {
    const qsizetype dash = id.indexOf('-');
    const QByteArray hex = dash < 0 ? id : id.first(dash);
    if (hex.size() != 2 * StemBytes)
        return std::nullopt;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    quint32 number = 0;
    if (dash >= 0) {
        bool ok = false;
        number = id.mid(dash + 1).toUInt(&ok);
        if (!ok || number < 2 || QByteArray::number(number) != id.mid(dash + 1))
            return std::nullopt;
    }
    return std::make_pair(QByteArray::fromHex(hex), number);
}

QByteArray Unpacked(QByteArrayView stem, quint32 number) {
    QByteArray id = stem.toByteArray().toHex();
    if (number != 0)
        id += '-' + QByteArray::number(number);
    return id;
}

QByteArray StemOf(QByteArrayView record, Sha256& sha256) {
    const QByteArrayView date = record.first(DateLength);
    const QByteArray activate = QByteArray::number(ReadInt16(record, EventRecordLayout::Activate));
    const QByteArrayView message =
        WithoutSurroundingSpaces(record.sliced(EventRecordLayout::Message, MessageLength));
    QByteArray digest = sha256.Of({date, activate, message});
    if (digest.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(date);
        hash.addData(activate);
        hash.addData(message);
        digest = hash.result();
    }
    return digest.first(StemBytes).toHex();
}

// The side file is named after the file it describes, the real one where a link names it.
QString KeyPath(const QString& eventFile) {
    const QFileInfo info(eventFile);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        path =
            (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    }
    return path;
}

} // namespace

EventMark MarkOf(QByteArrayView record) {
    EventMark mark;
    mark.digest = XXH3_64bits(record.data(), static_cast<std::size_t>(record.size()));
    std::memcpy(mark.date.data(), record.data(), qMin<qsizetype>(record.size(), DateLength));
    return mark;
}

QString IdentityFilePath(const QString& eventFile) {
    const QByteArray key = KeyPath(eventFile).toUtf8();
    return StateFolder() + QStringLiteral("identities/") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().first(32)) +
           QStringLiteral(".ids");
}

std::optional<StoredIdentities> ReadIdentities(const QString& eventFile) {
    QFile file(IdentityFilePath(eventFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = KeyPath(eventFile).toUtf8();
    const QByteArray bytes = file.readAll();
    // magic, the key's length and bytes, the count, the entries, the checksum
    qsizetype at = Magic.size();
    if (!bytes.startsWith(Magic) || bytes.size() < at + 4 + 8 + 8)
        return std::nullopt;
    if (GetU64(bytes.constData() + bytes.size() - 8) !=
        XXH3_64bits(bytes.constData(), static_cast<std::size_t>(bytes.size() - 8)))
        return std::nullopt;
    const quint32 keyLength = GetU32(bytes.constData() + at);
    at += 4;
    // Another file's, where two paths hash alike.
    if (keyLength != quint32(key.size()) || bytes.size() < at + keyLength + 8 + 8 ||
        QByteArrayView(bytes).sliced(at, keyLength) != key)
        return std::nullopt;
    at += keyLength;
    const quint64 count = GetU64(bytes.constData() + at);
    at += 8;
    if (count > quint64(bytes.size() - at - 8) / EntryBytes ||
        qsizetype(count) * EntryBytes != bytes.size() - at - 8)
        return std::nullopt;
    StoredIdentities stored;
    stored.marks.resize(count);
    stored.ids.resize(count);
    for (quint64 i = 0; i < count; ++i, at += EntryBytes) {
        const char* entry = bytes.constData() + at;
        stored.marks[i].digest = GetU64(entry);
        std::memcpy(stored.marks[i].date.data(), entry + 8, DateLength);
        stored.ids[i] = Unpacked(QByteArrayView(entry + 8 + DateLength, StemBytes),
                                 GetU32(entry + 8 + DateLength + StemBytes));
    }
    return stored;
}

bool WriteIdentities(const QString& eventFile, const StoredIdentities& identities, QString* error) {
    const QString path = IdentityFilePath(eventFile);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = folder + QStringLiteral(": the folder cannot be made.");
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // State is never written through a link: whoever put one there does not get it followed.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error)
            *error = path + QStringLiteral(" is not a plain file; it was left alone.");
        return false;
    }
    const QByteArray key = KeyPath(eventFile).toUtf8();
    const std::size_t count = qMin(identities.marks.size(), identities.ids.size());
    QByteArray bytes;
    bytes.reserve(Magic.size() + 4 + key.size() + 8 + qsizetype(count) * EntryBytes + 8);
    bytes.append(Magic);
    PutU32(bytes, quint32(key.size()));
    bytes.append(key);
    PutU64(bytes, count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto packed = Packed(identities.ids[i]);
        if (!packed) {
            if (error)
                *error = path + QStringLiteral(": an identity of an unknown form.");
            return false;
        }
        PutU64(bytes, identities.marks[i].digest);
        bytes.append(identities.marks[i].date.data(), DateLength);
        bytes.append(packed->first);
        PutU32(bytes, packed->second);
    }
    PutU64(bytes, XXH3_64bits(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    FileReplacement out;
    return out.Begin(path, FileReplacement::Target::MayBeNew, error) && out.Write(bytes, error) &&
           out.Commit(error);
}

std::vector<QByteArray> MatchIdentities(const StoredIdentities* stored,
                                        const std::vector<EventMark>& now) {
    std::vector<QByteArray> ids(now.size());
    if (!stored)
        return ids;
    const std::size_t old = qMin(stored->marks.size(), stored->ids.size());
    std::vector<char> taken(old, 0);
    // A record unchanged in its place first, so of identical records each keeps its own.
    for (std::size_t i = 0; i < now.size() && i < old; ++i)
        if (stored->marks[i].digest == now[i].digest) {
            ids[i] = stored->ids[i];
            taken[i] = 1;
        }
    // Then the unchanged records that moved, identical ones in their order.
    std::unordered_map<quint64, std::deque<std::size_t>> byDigest;
    for (std::size_t i = 0; i < old; ++i)
        if (!taken[i])
            byDigest[stored->marks[i].digest].push_back(i);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!ids[i].isEmpty())
            continue;
        const auto found = byDigest.find(now[i].digest);
        if (found == byDigest.end() || found->second.empty())
            continue;
        const std::size_t j = found->second.front();
        found->second.pop_front();
        ids[i] = stored->ids[j];
        taken[j] = 1;
    }
    // Then a record changed in its place, whose date is the same.
    for (std::size_t i = 0; i < now.size() && i < old; ++i)
        if (ids[i].isEmpty() && !taken[i] && stored->marks[i].date == now[i].date) {
            ids[i] = stored->ids[i];
            taken[i] = 1;
        }
    return ids;
}

bool EnabledEvent(QByteArrayView record) {
    return ReadInt16(record, EventRecordLayout::Enabled) != 0;
}

void FillNewIdentities(std::vector<QByteArray>& ids,
                       const std::function<std::optional<QByteArray>(qsizetype)>& recordOf,
                       const CountedEvent& counted) {
    QSet<QByteArray> used;
    for (const QByteArray& id : ids)
        if (!id.isEmpty())
            used.insert(id);
    // Each record is read once, and only its stem kept: the file may be large.
    struct Wanted {
        std::size_t at;
        QByteArray stem; // empty: the record could not be read
    };
    std::vector<Wanted> first, later;
    Sha256 sha256;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!ids[i].isEmpty())
            continue;
        const std::optional<QByteArray> record = recordOf(qsizetype(i));
        const bool whole = record && record->size() >= EventRecordSize;
        Wanted wanted{i, whole ? StemOf(*record, sha256) : QByteArray()};
        (whole && counted(*record) ? first : later).push_back(std::move(wanted));
    }
    QHash<QByteArray, quint32> seen; // how often each stem came among the counted
    const auto give = [&](const Wanted& wanted, bool counts) {
        QByteArray& id = ids[wanted.at];
        if (wanted.stem.isEmpty()) {
            // Unreadable now; a random name of the same form is as good as any.
            QByteArray random(StemBytes, Qt::Uninitialized);
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()),
                                                  StemBytes / 4);
            id = random.toHex();
        } else {
            quint32 n = counts ? ++seen[wanted.stem] : 1;
            id = n > 1 ? wanted.stem + '-' + QByteArray::number(n) : wanted.stem;
            while (used.contains(id))
                id = wanted.stem + '-' + QByteArray::number(++n);
        }
        used.insert(id);
    };
    for (const Wanted& wanted : first)
        give(wanted, true);
    for (const Wanted& wanted : later)
        give(wanted, false);
}

QByteArray IdentityStem(QByteArrayView record) {
    Sha256 sha256;
    return StemOf(record, sha256);
}

namespace {
// The marks of the events of records 2 to n, as many as could be read; false when not all.
bool ReadMarks(QFileDevice& file, qint64 n, std::vector<EventMark>& marks, QString* error) {
    marks.reserve(std::size_t(qMax<qint64>(n - 1, 0)));
    constexpr qint64 Run = 1024;
    QByteArray records;
    for (qint64 first = 1; first < n; first += Run) {
        const qint64 count = qMin(Run, n - first);
        const qint64 read = ReadRecordRun(file, EventRecordSize, first, count, records, error);
        for (qint64 i = 0; i < read; ++i)
            marks.push_back(
                MarkOf(QByteArrayView(records).sliced(i * EventRecordSize, EventRecordSize)));
        if (read < count)
            return false;
    }
    return true;
}
} // namespace

std::optional<std::vector<EventMark>> MarksOfFile(QFileDevice& file, qint64 n, QString* error) {
    std::vector<EventMark> marks;
    if (!ReadMarks(file, n, marks, error))
        return std::nullopt;
    return marks;
}

std::optional<std::vector<QByteArray>>
IdentitiesOfFile(QFileDevice& file, qint64 n, const QString& eventFile, const CountedEvent& counted,
                 StoredIdentities* stored, QString* error, bool partial) {
    std::vector<EventMark> marks;
    if (!ReadMarks(file, n, marks, error) && !partial)
        return std::nullopt;
    const auto read = ReadIdentities(eventFile);
    std::vector<QByteArray> ids;
    if (read && read->marks == marks && read->ids.size() == marks.size()) {
        ids = read->ids;
    } else {
        ids = MatchIdentities(read ? &*read : nullptr, marks);
        FillNewIdentities(
            ids,
            [&](qsizetype i) -> std::optional<QByteArray> {
                QByteArray bytes(EventRecordSize, Qt::Uninitialized);
                if (!ReadAt(file, (qint64(i) + 1) * EventRecordSize, bytes.data(), EventRecordSize))
                    return std::nullopt;
                return bytes;
            },
            counted);
    }
    if (stored) {
        stored->marks = std::move(marks);
        stored->ids = ids;
    }
    return ids;
}
