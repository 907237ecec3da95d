/*
 * Gives every event an identity that outlasts edits, and keeps these in a side file of the state
 * folder. An identity is a stem, cut from a SHA-256 of the event's date, activation number and
 * message, with a number that tells equal stems apart. When a file is read, the marks of its
 * records are compared with the stored ones: if they differ, matching carries old identities over
 * and the events left get new ones. NewIdentities works out the same numbering for a file without
 * holding every identity. Record 1 is the header throughout, so the event at index 0 is the second
 * record.
 */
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
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <xxhash.h>

namespace {

// Every side file starts with this text and one that starts otherwise is not read, so a changed
// layout needs a changed text here.
constexpr QByteArrayView Magic = "tamsel identities 2\n";
constexpr qsizetype StemBytes = 16;
// digest, date, stem, number
constexpr qsizetype EntryBytes = 8 + DateLength + StemBytes + 4;

// Lowest byte first, whatever the machine's own order: 258 is written as 02 01 and six zero bytes.
void PutU64(QByteArray& out, quint64 v) {
    for (int i = 0; i < 8; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Goes from the last byte to the first to undo PutU64. The cast to uchar matters: a char may be
// signed, and a byte of 0xff would then set all the higher bits.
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

// The record must be a whole one. Its other fields do not enter the stem, nor do spaces around the
// message, so events that differ only there have equal stems and are told apart by number.
std::array<char, StemBytes> StemOf(QByteArrayView record, Sha256& sha256) {
    const QByteArrayView date = record.first(DateLength);
    const QByteArray activate = QByteArray::number(ReadInt16(record, EventRecordLayout::Activate));
    const QByteArrayView message =
        WithoutSurroundingSpaces(record.sliced(EventRecordLayout::Message, MessageLength));
    QByteArray digest = sha256.Of({date, activate, message});
    // An empty digest means the hasher gave none; Qt then hashes the same parts in the same order,
    // so the stem does not depend on which of the two made it.
    if (digest.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(date);
        hash.addData(activate);
        hash.addData(message);
        digest = hash.result();
    }
    // The first 16 of the digest's 32 bytes.
    std::array<char, StemBytes> stem{};
    std::memcpy(stem.data(), digest.constData(), StemBytes);
    return stem;
}

// The side file is named after the file it describes, the real one where a link names it.
QString KeyPath(const QString& eventFile) {
    const QFileInfo info(eventFile);
    QString path = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Its folder is resolved instead
    // and the name added, so a new file has the same key before and after it is made, even in a
    // folder reached through a link.
    if (path.isEmpty()) {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        path =
            (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    }
    return path;
}

} // namespace

// 32 hex digits, and for a number other than 0 a dash and the number: the second event of a stem
// ends in -2. An unknown identity has an empty text.
QByteArray EventIdentity::Text() const {
    if (!known)
        return {};
    QByteArray text = QByteArray(stem.data(), StemBytes).toHex();
    if (number != 0)
        text += '-' + QByteArray::number(number);
    return text;
}

// Accepts only what Text writes, so an identity has exactly one text and texts can be compared in
// place of identities. Capital hex digits are refused.
std::optional<EventIdentity> EventIdentity::FromText(QByteArrayView text) {
    const qsizetype dash = text.indexOf('-');
    const QByteArrayView hex = dash < 0 ? text : text.first(dash);
    if (hex.size() != 2 * StemBytes)
        return std::nullopt;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    EventIdentity id;
    if (dash >= 0) {
        const QByteArrayView digits = text.sliced(dash + 1);
        bool ok = false;
        id.number = digits.toUInt(&ok);
        // Numbers start at 2, since the first event of a stem carries none. Comparing with the
        // number written anew refuses other spellings: "02" reads as 2, which is written "2". A
        // number too large for 32 bits fails in toUInt.
        if (!ok || id.number < 2 || QByteArray::number(id.number) != digits)
            return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(hex.toByteArray());
    std::memcpy(id.stem.data(), bytes.constData(), StemBytes);
    id.known = true;
    return id;
}

// The digest covers the whole record, so a change in any field shows. The date is kept beside it
// in plain form, for recognizing an event that was changed in its place.
EventMark MarkOf(QByteArrayView record) {
    EventMark mark;
    mark.digest = XXH3_64bits(record.data(), static_cast<std::size_t>(record.size()));
    std::memcpy(mark.date.data(), record.data(), qMin<qsizetype>(record.size(), DateLength));
    return mark;
}

// The name is the first 32 hex digits of the key path's SHA-256, so paths that reach one file
// through links share a side file, while a file moved elsewhere gets another.
QString IdentityFilePath(const QString& eventFile) {
    const QByteArray key = KeyPath(eventFile).toUtf8();
    return StateFolder() + QStringLiteral("identities/") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().first(32)) +
           QStringLiteral(".ids");
}

// The digest so far is the seed for the next, so the order of the events counts as well as their
// content. The bytes are laid out lowest first to give one result on every machine.
quint64 FoldEventsDigest(quint64 folded, quint64 markDigest) {
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((markDigest >> (8 * i)) & 0xff);
    return XXH3_64bits_withSeed(bytes, sizeof bytes, folded);
}

namespace {
// The checksum of the header and then of each entry, folded, so a side file is written and
// checked a block at a time.
quint64 FoldChecksum(quint64 folded, QByteArrayView bytes) {
    return XXH3_64bits_withSeed(bytes.data(), static_cast<std::size_t>(bytes.size()), folded);
}
// Reading, checking and writing hold about this many entries in memory at a time, however large
// the event file is.
constexpr qint64 EntriesABlock = 4096;
} // namespace

// Gives a reader only when the start text, key, size, entries and checksum all hold; anything else
// is nullopt, as if there were no side file. Count and digest can then be asked for without
// loading the entries.
std::optional<IdentityFileReader> IdentityFileReader::Open(const QString& eventFile) {
    auto file = std::make_shared<QFile>(IdentityFilePath(eventFile));
    if (!file->open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = KeyPath(eventFile).toUtf8();
    // magic, the key's length and bytes, the count, the events' digest, the entries, the checksum
    const qint64 headerBytes = Magic.size() + 4 + key.size() + 8 + 8;
    const qint64 size = file->size();
    const QByteArray header = file->read(headerBytes);
    if (header.size() != headerBytes || !header.startsWith(Magic))
        return std::nullopt;
    qsizetype at = Magic.size();
    // Another file's, where two paths hash alike.
    if (GetU32(header.constData() + at) != quint32(key.size()) ||
        QByteArrayView(header).sliced(at + 4, key.size()) != key)
        return std::nullopt;
    at += 4 + key.size();
    IdentityFileReader reader;
    reader.count_ = GetU64(header.constData() + at);
    reader.digest_ = GetU64(header.constData() + at + 8);
    reader.entriesAt_ = headerBytes;
    // Entries and the 8 bytes of checksum must fill the rest of the file exactly, so one cut short
    // or with bytes added is refused before an entry is read. Three entries need 3 * EntryBytes +
    // 8 bytes after the header.
    if (reader.count_ > quint64(size - headerBytes - 8) / EntryBytes ||
        qint64(reader.count_) * EntryBytes != size - headerBytes - 8)
        return std::nullopt;
    // The whole file checked a block at a time, so a damaged one is none at all.
    quint64 checksum = FoldChecksum(0, header);
    for (qint64 left = qint64(reader.count_); left > 0;) {
        const qint64 count = qMin(left, EntriesABlock);
        const QByteArray block = file->read(count * EntryBytes);
        if (block.size() != count * EntryBytes)
            return std::nullopt;
        for (qint64 i = 0; i < count; ++i) {
            const QByteArrayView entry = QByteArrayView(block).sliced(i * EntryBytes, EntryBytes);
            // Numbering goes 0, 2, 3 and on, so a 1 cannot come from a proper entry.
            if (GetU32(entry.data() + 8 + DateLength + StemBytes) == 1)
                return std::nullopt;
            // Folded entry by entry, as Add does it. Folding whole blocks would give another value
            // and tie the checksum to the block size.
            checksum = FoldChecksum(checksum, entry);
        }
        left -= count;
    }
    const QByteArray tail = file->read(8);
    if (tail.size() != 8 || GetU64(tail.constData()) != checksum)
        return std::nullopt;
    reader.file_ = std::move(file);
    return reader;
}

// Appends to out without clearing it, and after a failed read some entries may already be there.
// The reads name their own offsets, so the file's position neither matters nor moves.
bool IdentityFileReader::Read(quint64 first, quint64 count, StoredIdentities& out) const {
    // Written as a subtraction because first + count could wrap around. With 10 entries, first 8
    // and count 3 are refused, as 3 is more than the 2 left.
    if (first > count_ || count > count_ - first)
        return false;
    QByteArray block(qsizetype(qMin<quint64>(count, EntriesABlock)) * EntryBytes,
                     Qt::Uninitialized);
    for (quint64 done = 0; done < count;) {
        const qint64 n = qint64(qMin<quint64>(count - done, EntriesABlock));
        const qint64 length = n * EntryBytes;
        const qint64 offset = entriesAt_ + qint64(first + done) * EntryBytes;
        qint64 got = 0;
        // pread may give fewer bytes than asked for, so it is called until the block is full.
        while (got < length) {
            const ssize_t r = ::pread(file_->handle(), block.data() + got,
                                      std::size_t(length - got), offset + got);
            if (r < 0 && errno == EINTR)
                continue;
            // 0 means the file ended early, which can happen if it was cut after Open checked it.
            if (r <= 0)
                return false;
            got += r;
        }
        for (qint64 i = 0; i < n; ++i) {
            const char* entry = block.constData() + i * EntryBytes;
            EventMark mark;
            mark.digest = GetU64(entry);
            std::memcpy(mark.date.data(), entry + 8, DateLength);
            EventIdentity id;
            std::memcpy(id.stem.data(), entry + 8 + DateLength, StemBytes);
            id.number = GetU32(entry + 8 + DateLength + StemBytes);
            // The file has no field for this: Add takes no unknown identity, so each stored one is
            // known.
            id.known = true;
            out.marks.push_back(mark);
            out.ids.push_back(id);
        }
        done += quint64(n);
    }
    return true;
}

// All entries or none: a side file that cannot be read to its end counts as missing.
std::optional<StoredIdentities> ReadIdentities(const QString& eventFile) {
    const auto reader = IdentityFileReader::Open(eventFile);
    if (!reader)
        return std::nullopt;
    StoredIdentities stored;
    stored.marks.reserve(reader->Count());
    stored.ids.reserve(reader->Count());
    if (!reader->Read(0, reader->Count(), stored))
        return std::nullopt;
    return stored;
}

// The count and the events' digest stand in the header, so both must be known before the first
// entry. After this come exactly count calls of Add and then Commit.
bool IdentityFileWriter::Begin(const QString& eventFile, quint64 count, quint64 eventsDigest,
                               QString* error) {
    path_ = IdentityFilePath(eventFile);
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = folder + QStringLiteral(": the folder cannot be made.");
        return false;
    }
    // Set on every call, so a folder that was there already is closed to other users too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // State is never written through a link: whoever put one there does not get it followed.
    struct stat st {};
    // lstat looks at the link itself, where stat would look at what it points to. It fails when
    // nothing is there yet, and the file is then made new.
    if (::lstat(QFile::encodeName(path_).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error)
            *error = path_ + QStringLiteral(" is not a plain file; it was left alone.");
        return false;
    }
    if (!out_.Begin(path_, FileReplacement::Target::MayBeNew, error))
        return false;
    // The fields must stand in the order in which Open takes them apart.
    const QByteArray key = KeyPath(eventFile).toUtf8();
    QByteArray header;
    header.append(Magic);
    PutU32(header, quint32(key.size()));
    header.append(key);
    PutU64(header, count);
    PutU64(header, eventsDigest);
    // The checksum starts from 0 over the header and goes on with each entry, as Open works it
    // out.
    checksum_ = FoldChecksum(0, header);
    buffer_ = header;
    count_ = count;
    added_ = 0;
    return true;
}

// An unknown identity is refused because the reader would take it for a known one; an entry beyond
// the count would make the size disagree with the header.
bool IdentityFileWriter::Add(const EventMark& mark, const EventIdentity& id, QString* error) {
    if (!id.known || added_ == count_) {
        if (error)
            *error = path_ + (id.known ? QStringLiteral(": more events than were counted.")
                                       : QStringLiteral(": an event without an identity."));
        return false;
    }
    const qsizetype at = buffer_.size();
    PutU64(buffer_, mark.digest);
    buffer_.append(mark.date.data(), DateLength);
    buffer_.append(id.stem.data(), StemBytes);
    PutU32(buffer_, id.number);
    checksum_ = FoldChecksum(checksum_, QByteArrayView(buffer_).sliced(at));
    ++added_;
    // Most calls only fill the buffer. The header is in it at first, so the first write comes a
    // little sooner than after a full block of entries.
    return buffer_.size() < EntriesABlock * EntryBytes || Flush(error);
}

// The buffer is emptied even when the write failed, so its entries are lost and the caller has to
// give up at the first false.
bool IdentityFileWriter::Flush(QString* error) {
    const bool written = out_.Write(buffer_, error);
    buffer_.clear();
    return written;
}

// Too few entries are refused here, since Open would reject the size of such a file.
bool IdentityFileWriter::Commit(QString* error) {
    if (added_ != count_) {
        if (error)
            *error = path_ + QStringLiteral(": fewer events than were counted.");
        return false;
    }
    // Added straight to the buffer and not folded, as the checksum covers only what stands before
    // it.
    PutU64(buffer_, checksum_);
    return Flush(error) && out_.Commit(error);
}

// Goes through the marks twice, because their digest belongs in the header, before the first
// entry. If the two lists differ in length, only the pairs are written.
bool WriteIdentities(const QString& eventFile, const StoredIdentities& identities, QString* error) {
    const std::size_t count = qMin(identities.marks.size(), identities.ids.size());
    quint64 digest = EventsDigestStart;
    for (std::size_t i = 0; i < count; ++i)
        digest = FoldEventsDigest(digest, identities.marks[i].digest);
    IdentityFileWriter out;
    if (!out.Begin(eventFile, count, digest, error))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!out.Add(identities.marks[i], identities.ids[i], error))
            return false;
    return out.Commit(error);
}

// Three passes, from the surest match to the weakest, and taken lets each stored identity go to
// one event only. With a, b, c stored and a, c now, a matches in its place and c is found by its
// digest; b's identity is given to nobody. Events without a match stay unknown.
std::vector<EventIdentity> MatchIdentities(const StoredIdentities* stored,
                                           const std::vector<EventMark>& now) {
    std::vector<EventIdentity> ids(now.size());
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
    // Then the unchanged records that moved, identical ones in their order: the stored ones by
    // digest, each run of one digest with the place of its next one not taken yet.
    std::vector<std::pair<quint64, std::size_t>> byDigest;
    for (std::size_t i = 0; i < old; ++i)
        if (!taken[i])
            byDigest.emplace_back(stored->marks[i].digest, i);
    // Pairs sort by digest and then by place, which keeps identical records in the stored file's
    // order.
    std::sort(byDigest.begin(), byDigest.end());
    std::vector<std::size_t> next(byDigest.size());
    for (std::size_t k = 0; k < byDigest.size(); ++k)
        next[k] = k;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (ids[i].known)
            continue;
        // 0 is the lowest place a pair can have, so the search lands on the first pair of this
        // digest.
        const auto run = std::lower_bound(byDigest.begin(), byDigest.end(),
                                          std::make_pair(now[i].digest, std::size_t(0)));
        if (run == byDigest.end() || run->first != now[i].digest)
            continue;
        // Only the counter at a run's first pair is used. For the sorted digests d, d, e it goes
        // from 0 to 1 to 2, where e stands, so a third d finds no more.
        std::size_t& k = next[std::size_t(run - byDigest.begin())];
        if (k == byDigest.size() || byDigest[k].first != now[i].digest)
            continue;
        const std::size_t j = byDigest[k++].second;
        ids[i] = stored->ids[j];
        taken[j] = 1;
    }
    // Then a record changed in its place, whose date is the same.
    for (std::size_t i = 0; i < now.size() && i < old; ++i)
        if (!ids[i].known && !taken[i] && stored->marks[i].date == now[i].date) {
            // Reached only when the stored identity at this place did not move elsewhere with its
            // record, so an event inserted here does not take it from the one it pushed down.
            ids[i] = stored->ids[i];
            taken[i] = 1;
        }
    return ids;
}

bool EnabledEvent(QByteArrayView record) {
    return ReadInt16(record, EventRecordLayout::Enabled) != 0;
}

// Fills in only the unknown entries and leaves the known ones as they are. recordOf is asked in
// rising order, which suits a source that reads ahead. Without a record the event gets a random
// stem, so no entry stays unknown.
void FillNewIdentities(std::vector<EventIdentity>& ids,
                       const std::function<std::optional<QByteArray>(qsizetype)>& recordOf,
                       const CountedEvent& counted) {
    const auto byName = [](const EventIdentity& x, const EventIdentity& y) {
        return std::tie(x.stem, x.number) < std::tie(y.stem, y.number);
    };
    std::vector<EventIdentity> known;
    for (const EventIdentity& id : ids)
        if (id.known)
            known.push_back(id);
    // Sorted by the same comparison the binary search below uses; the two must stay alike.
    std::sort(known.begin(), known.end(), byName);
    // Each record is read once, and only its stem kept: the file may be large.
    struct Wanted {
        std::array<char, StemBytes> stem;
        bool later; // not counted, or not read: numbered after the counted ones
        std::size_t at;
    };
    std::vector<Wanted> wanted;
    Sha256 sha256;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i].known)
            continue;
        const std::optional<QByteArray> record = recordOf(qsizetype(i));
        if (!record || record->size() < EventRecordSize) {
            // Unreadable now; a random name of the same form is as good as any.
            Wanted random{{}, true, i};
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.stem.data()),
                                                  StemBytes / 4);
            wanted.push_back(random);
            continue;
        }
        wanted.push_back({StemOf(*record, sha256), !counted(*record), i});
    }
    // Those of one stem together, the counted ones first, each in the file's order: the n-th
    // gets the number n, past any number an identity already has.
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& x, const Wanted& y) {
        // The place comes last and is different for each, so the order is fully settled and the
        // same events get the same numbers each time.
        return std::tie(x.stem, x.later, x.at) < std::tie(y.stem, y.later, y.at);
    });
    // Each round of the outer loop numbers one stem. n is 0 only for the first of a stem, which is
    // let in without a look at the entry before it.
    for (std::size_t g = 0; g < wanted.size();) {
        quint32 n = 0;
        for (; g < wanted.size() && (n == 0 || wanted[g].stem == wanted[g - 1].stem); ++g) {
            EventIdentity id;
            id.stem = wanted[g].stem;
            id.known = true;
            // The count 1 becomes number 0, so a stem's events get 0, 2, 3 and on. If 0 and 2 are
            // known already, the first new one tries both and gets 3.
            do
                id.number = ++n > 1 ? n : 0;
            while (std::binary_search(known.begin(), known.end(), id, byName));
            ids[wanted[g].at] = id;
        }
    }
}

namespace {
// A hash of what an event's stem is the digest of, quick to make: equal stems hash alike.
quint64 StemTextHash(QByteArrayView record, QByteArray& text) {
    // Must take the same parts in the same order as StemOf, or events with equal stems could be
    // missed as repeated. The text is the caller's, so its memory serves for one record after
    // another.
    text.clear();
    text.append(record.first(DateLength));
    text.append(QByteArray::number(ReadInt16(record, EventRecordLayout::Activate)));
    text.append(WithoutSurroundingSpaces(record.sliced(EventRecordLayout::Message, MessageLength)));
    return XXH3_64bits(text.constData(), static_cast<std::size_t>(text.size()));
}

// Calls each(i, record) for events 0 to n - 2 (records 2 to n); false when a read fails.
template <typename Each> bool ForEachEvent(QFileDevice& file, qint64 n, Each each) {
    // Starts at record 1, past the header at 0. With n = 2000 the runs are records 1 to 1024 and
    // 1025 to 1999, and record 1025 is event 1024.
    constexpr qint64 Run = 1024;
    QByteArray records;
    for (qint64 first = 1; first < n; first += Run) {
        const qint64 count = qMin(Run, n - first);
        if (ReadRecordRun(file, EventRecordSize, first, count, records, nullptr) < count)
            return false;
        for (qint64 i = 0; i < count; ++i)
            each(first - 1 + i,
                 QByteArrayView(records).sliced(i * EventRecordSize, EventRecordSize));
    }
    return true;
}
} // namespace

// Reads the file up to twice: first for an 8-byte hash of every event that needs an identity, then
// for the stems of those whose number might not be 0. Only numbers other than 0 are kept. NumberOf
// and Of rely on this result, so it must be called first and again when the file changes.
bool NewIdentities::Prepare(QFileDevice& file, qint64 n, const CountedEvent& counted,
                            const std::vector<EventIdentity>* have) {
    numbered_.clear();
    const auto byName = [](const EventIdentity& x, const EventIdentity& y) {
        return std::tie(x.stem, x.number) < std::tie(y.stem, y.number);
    };
    // Without a list every event wants an identity, and so does one past the list's end.
    const auto wants = [have](qint64 i) {
        return !have || std::size_t(i) >= have->size() || !(*have)[std::size_t(i)].known;
    };
    std::vector<EventIdentity> known;
    if (have)
        for (const EventIdentity& id : *have)
            if (id.known)
                known.push_back(id);
    std::sort(known.begin(), known.end(), byName);
    QByteArray text;
    // First the hashes of all, sorted, for those that come more than once.
    std::vector<quint64> hashes;
    if (!ForEachEvent(file, n, [&](qint64 i, QByteArrayView record) {
            if (wants(i))
                hashes.push_back(StemTextHash(record, text));
        }))
        return false;
    std::sort(hashes.begin(), hashes.end());
    std::vector<quint64> repeated;
    // Equal hashes are neighbours after the sort. Looking at the last one noted keeps each only
    // once, and the list stays sorted for the binary search.
    for (std::size_t i = 1; i < hashes.size(); ++i)
        if (hashes[i] == hashes[i - 1] && (repeated.empty() || repeated.back() != hashes[i]))
            repeated.push_back(hashes[i]);
    // Gives the memory back before the second reading; clear would keep it.
    std::vector<quint64>().swap(hashes);
    // Then those by their stems, numbered as FillNewIdentities numbers them; those whose stem
    // an identity had already too, past its number.
    struct Wanted {
        std::array<char, StemBytes> stem;
        bool later;
        qint64 at;
    };
    std::vector<Wanted> wanted;
    Sha256 sha256;
    // Number 0 sorts before any other of the same stem, so the search finds the first known
    // identity of that stem if there is one.
    const auto stemTaken = [&](const std::array<char, StemBytes>& stem) {
        EventIdentity first;
        first.stem = stem;
        const auto at = std::lower_bound(known.begin(), known.end(), first, byName);
        return at != known.end() && at->stem == stem;
    };
    // With no hash repeated and no identity known, every number is 0 and the second reading is
    // left out.
    if ((!repeated.empty() || !known.empty()) &&
        !ForEachEvent(file, n, [&](qint64 i, QByteArrayView record) {
            if (!wants(i))
                return;
            // Different texts that happen to hash alike do no harm: their stems differ, so each is
            // numbered in a group of its own.
            if (std::binary_search(repeated.begin(), repeated.end(), StemTextHash(record, text)))
                wanted.push_back({StemOf(record, sha256), !counted(record), i});
            else if (!known.empty())
                if (const auto stem = StemOf(record, sha256); stemTaken(stem))
                    wanted.push_back({stem, !counted(record), i});
        }))
        return false;
    // The order and the counting below must stay those of FillNewIdentities, or one file would get
    // different identities from the two.
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& x, const Wanted& y) {
        return std::tie(x.stem, x.later, x.at) < std::tie(y.stem, y.later, y.at);
    });
    for (std::size_t g = 0; g < wanted.size();) {
        quint32 k = 0;
        for (; g < wanted.size() && (k == 0 || wanted[g].stem == wanted[g - 1].stem); ++g) {
            EventIdentity id;
            id.stem = wanted[g].stem;
            id.known = true;
            do
                id.number = ++k > 1 ? k : 0;
            while (std::binary_search(known.begin(), known.end(), id, byName));
            // An event without an entry has the number 0, so the list stays short where few stems
            // repeat.
            if (id.number != 0)
                numbered_.emplace_back(wanted[g].at, id.number);
        }
    }
    // Was in the order of the stems; NumberOf searches by event.
    std::sort(numbered_.begin(), numbered_.end());
    return true;
}

// The pair with number 0 sorts before any entry of event i, so the search stops at that entry or
// where it would stand.
quint32 NewIdentities::NumberOf(qint64 i) const {
    const auto at = std::lower_bound(numbered_.begin(), numbered_.end(), std::pair(i, quint32(0)));
    return at != numbered_.end() && at->first == i ? at->second : 0;
}

// The record must be the one of event i, as the stem comes from the record and the number from the
// index. An identity the event had already is not looked up here. Each thread has its own hasher.
EventIdentity NewIdentities::Of(qint64 i, QByteArrayView record) const {
    thread_local Sha256 sha256;
    EventIdentity id;
    id.stem = StemOf(record, sha256);
    id.number = NumberOf(i);
    id.known = true;
    return id;
}

// The same as the text of an identity with the number 0, so it can be compared with what Text
// gives for the first event of a stem.
QByteArray IdentityStem(QByteArrayView record) {
    Sha256 sha256;
    const auto stem = StemOf(record, sha256);
    return QByteArray(stem.data(), StemBytes).toHex();
}

namespace {
// The marks of the events of records 2 to n, as many as could be read; false when not all.
bool ReadMarks(QFileDevice& file, qint64 n, std::vector<EventMark>& marks, QString* error) {
    // n counts the header, and may be 0 for an empty file, where n - 1 would be no size to
    // reserve.
    marks.reserve(std::size_t(qMax<qint64>(n - 1, 0)));
    constexpr qint64 Run = 1024;
    QByteArray records;
    for (qint64 first = 1; first < n; first += Run) {
        const qint64 count = qMin(Run, n - first);
        const qint64 read = ReadRecordRun(file, EventRecordSize, first, count, records, error);
        for (qint64 i = 0; i < read; ++i)
            marks.push_back(
                MarkOf(QByteArrayView(records).sliced(i * EventRecordSize, EventRecordSize)));
        // Checked after the marks of a short run are added, so the caller has those up to the
        // first record not read.
        if (read < count)
            return false;
    }
    return true;
}
} // namespace

// Keeps a reference to the file, which must outlive the function returned. Copies of the function
// share one buffer, and asking in rising order reads the file once in every 256 events.
std::function<std::optional<QByteArray>(qsizetype)> EventsOfFile(QFileDevice& file) {
    static constexpr qint64 Run = 256;
    struct Held {
        qint64 first = -1, count = 0;
        QByteArray records;
    };
    auto held = std::make_shared<Held>();
    return [&file, held](qsizetype i) -> std::optional<QByteArray> {
        const qint64 record = qint64(i) + 1; // after the header
        // At first nothing is held (count 0), so the first call always reads.
        if (record < held->first || record >= held->first + held->count) {
            held->first = record;
            // Up to the file's end: a run cut short there is no failure, only shorter.
            const qint64 left = file.size() / EventRecordSize - record;
            held->count = left <= 0 ? 0
                                    : ReadRecordRun(file, EventRecordSize, record, qMin(Run, left),
                                                    held->records, nullptr);
            // Covers an index past the end as well as a failed read. Nothing is held then, so the
            // next call reads anew.
            if (held->count == 0)
                return std::nullopt;
        }
        return held->records.sliced((record - held->first) * EventRecordSize, EventRecordSize);
    };
}

// Folds as WriteIdentities does, so a result equal to the digest in a side file's header means the
// events are the ones it describes, with no need to compare entries. A file without events gives
// the start value; a short read gives nullopt and not the digest of a part.
std::optional<quint64> EventsDigestOfFile(QFileDevice& file, qint64 n) {
    constexpr qint64 Run = 1024;
    QByteArray records;
    quint64 digest = EventsDigestStart;
    for (qint64 first = 1; first < n; first += Run) {
        const qint64 count = qMin(Run, n - first);
        if (ReadRecordRun(file, EventRecordSize, first, count, records, nullptr) < count)
            return std::nullopt;
        for (qint64 i = 0; i < count; ++i)
            digest = FoldEventsDigest(
                digest, MarkOf(QByteArrayView(records).sliced(i * EventRecordSize, EventRecordSize))
                            .digest);
    }
    return digest;
}

std::optional<std::vector<EventMark>> MarksOfFile(QFileDevice& file, qint64 n, QString* error) {
    std::vector<EventMark> marks;
    if (!ReadMarks(file, n, marks, error))
        return std::nullopt;
    return marks;
}

// Takes the stored identities as they are when every mark agrees; otherwise matches them and makes
// new ones for the rest. The side file is not written here: stored receives the marks and
// identities for a caller that wants to write them.
std::optional<std::vector<EventIdentity>>
IdentitiesOfFile(QFileDevice& file, qint64 n, const QString& eventFile, const CountedEvent& counted,
                 StoredIdentities* stored, QString* error, bool partial) {
    std::vector<EventMark> marks;
    // With partial set, a failed read is no end: the result covers the events before it, and error
    // may be filled in all the same.
    if (!ReadMarks(file, n, marks, error) && !partial)
        return std::nullopt;
    auto read = ReadIdentities(eventFile);
    std::vector<EventIdentity> ids;
    if (read && read->marks == marks && read->ids.size() == marks.size()) {
        ids = std::move(read->ids);
    } else {
        ids = MatchIdentities(read ? &*read : nullptr, marks);
        // Reads again only around the events left without a match; the marks do not hold enough to
        // make a stem.
        FillNewIdentities(ids, EventsOfFile(file), counted);
    }
    if (stored) {
        stored->marks = std::move(marks);
        // Copied and not moved, since the same list is returned below.
        stored->ids = ids;
    }
    return ids;
}
