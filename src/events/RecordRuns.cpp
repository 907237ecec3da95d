#include "RecordRuns.h"

#include "FileIo.h"

namespace {
constexpr qint64 RunBytes = 1 << 20;
} // namespace

RecordRunReader::RecordRunReader(RecordFile& file, qint64 n)
    : file_(file), n_(n), length_(file.RecordLength()) {
    // The file is unbuffered, so this only checks that it is open (with the text if not).
    if (n_ > 0 && !file_.Flush())
        error_ = file_.ErrorText();
}

qint64 ReadRecordRun(QFileDevice& file, qint64 length, qint64 first, qint64 count,
                     QByteArray& records, QString* error) {
    records.resize(count * length);
    QString ignored;
    if (ReadAt(file, first * length, records.data(), count * length, &ignored))
        return count;
    // Record by record, so every record before the one that fails is read.
    for (qint64 i = 0; i < count; ++i)
        if (!ReadAt(file, (first + i) * length, records.data() + i * length, length, error))
            return i;
    return count;
}

std::optional<QByteArrayView> RecordRunReader::Next() {
    if (next_ >= n_)
        return std::nullopt;
    if (next_ >= first_ + held_) {
        // A run that ended short ended at a record that could not be read.
        if (!error_.isEmpty())
            return std::nullopt;
        first_ = next_;
        held_ = ReadRecordRun(file_.File(), length_, first_,
                              qMin(qMax<qint64>(1, RunBytes / length_), n_ - next_), run_, &error_);
        if (held_ == 0)
            return std::nullopt;
    }
    const qint64 at = (next_ - first_) * length_;
    ++next_;
    return QByteArrayView(run_).sliced(at, length_);
}

bool RecordRunWriter::Append(QByteArrayView record) {
    run_ += record;
    return run_.size() < RunBytes || Finish();
}

bool RecordRunWriter::Finish() {
    if (run_.isEmpty())
        return true;
    if (!file_.WriteRun(next_, run_))
        return false;
    next_ += run_.size() / file_.RecordLength();
    run_.resize(0);
    return true;
}
