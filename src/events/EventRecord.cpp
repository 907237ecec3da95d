/*
 * Turns events, list entries and older records into fixed-length bytes and back. Reading slices
 * each field at its layout offset and keeps the padding spaces in the text. Writing appends the
 * fields one after another, so the order of the appends in each ToBytes must match the offsets in
 * the header. FixedField gives every text its exact width, which keeps the fields behind it in
 * place.
 */
#include "EventRecord.h"

#include "HiddenTexts.h"

namespace {

namespace Layout = EventRecordLayout;

// Low byte first, as ReadInt16 expects: 1019 (0x03FB) goes out as FB 03, and -1 as FF FF.
void AppendInt16(QByteArray& out, qint16 value) {
    const auto u = static_cast<quint16>(value);
    out.append(static_cast<char>(u & 0xFF));
    out.append(static_cast<char>(u >> 8));
}

} // namespace

QByteArray FixedField(QByteArrayView value, qsizetype length) {
    QByteArray out = value.first(qMin(value.size(), length)).toByteArray();
    if (out.size() < length)
        out.append(length - out.size(), ' ');
    return out;
}

// Half a record is added before the division, with both sides doubled to stay in whole numbers.
// For records of 1019 bytes, 1528 bytes give 4075 / 2038 = 1 and 1529 bytes give 4077 / 2038 = 2.
qint64 RecordCount(qint64 fileLength, qint64 recordLength) {
    if (fileLength <= 0 || recordLength <= 0)
        return 0;
    // Record lengths are odd, so the quotient never ends in exactly one half.
    return (2 * fileLength + recordLength) / (2 * recordLength);
}

EventRecord EventRecord::FromBytes(QByteArrayView bytes) {
    EventRecord r;
    r.Date = bytes.sliced(Layout::Date, DateLength).toByteArray();
    r.Message = bytes.sliced(Layout::Message, MessageLength).toByteArray();
    r.Warn = ReadInt16(bytes, Layout::Warn);
    r.Activate = ReadInt16(bytes, Layout::Activate);
    r.Enabled = ReadInt16(bytes, Layout::Enabled);
    r.BackDated = ReadInt16(bytes, Layout::BackDated);
    r.CleanUp = ReadInt16(bytes, Layout::CleanUp);
    return r;
}

QByteArray EventRecord::ToBytes() const {
    QByteArray out;
    out.reserve(EventRecordSize);
    out += FixedField(Date, DateLength);
    out += FixedField(Message, MessageLength);
    for (qint16 v : {Warn, Activate, Enabled, BackDated, CleanUp})
        AppendInt16(out, v);
    return out;
}

EventRecord HeaderRecord() {
    EventRecord r;
    r.Date = FixedField(Texts().BlankMarker, DateLength);
    r.Message = FixedField(Texts().FileSignature, MessageLength);
    return r;
}

ListEntry ListEntry::FromBytes(QByteArrayView bytes) {
    ListEntry e;
    e.Occurrence = bytes.sliced(ListEntryLayout::Occurrence, DateLength).toByteArray();
    e.OwnDate = bytes.sliced(ListEntryLayout::OwnDate, DateLength).toByteArray();
    e.Message = bytes.sliced(ListEntryLayout::Message, MessageLength).toByteArray();
    return e;
}

QByteArray ListEntry::ToBytes() const {
    QByteArray out;
    out.reserve(ListEntrySize);
    out += FixedField(Occurrence, DateLength);
    out += FixedField(OwnDate, DateLength);
    out += FixedField(Message, MessageLength);
    return out;
}

// Date to BackDated lie where the newer record has them, so Layout serves here too.
// Layout::CleanUp must not be read: 1017 is already the end of this record.
LegacyRecord LegacyRecord::FromBytes(QByteArrayView bytes) {
    LegacyRecord r;
    r.Date = bytes.sliced(Layout::Date, DateLength).toByteArray();
    r.Message = bytes.sliced(Layout::Message, MessageLength).toByteArray();
    r.Warn = ReadInt16(bytes, Layout::Warn);
    r.Enabled = ReadInt16(bytes, Layout::Enabled);
    r.BackDated = ReadInt16(bytes, Layout::BackDated);
    return r;
}

QByteArray LegacyRecord::ToBytes(qint16 unused) const {
    QByteArray out;
    out.reserve(LegacyRecordSize);
    out += FixedField(Date, DateLength);
    out += FixedField(Message, MessageLength);
    for (qint16 v : {Warn, unused, Enabled, BackDated})
        AppendInt16(out, v);
    return out;
}
