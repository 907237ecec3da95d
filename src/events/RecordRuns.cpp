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

std::optional<QByteArrayView> RecordRunReader::Next() {
    if (next_ >= n_ || !error_.isEmpty())
        return std::nullopt;
    if (next_ >= first_ + held_) {
        const qint64 count = qMin(qMax<qint64>(1, RunBytes / length_), n_ - next_);
        run_.resize(count * length_);
        first_ = next_;
        held_ = count;
        if (!ReadAt(file_.File(), next_ * length_, run_.data(), count * length_, &error_)) {
            // Read the run record by record, so every record before the one that fails is read.
            error_.clear();
            held_ = 1;
            if (!ReadAt(file_.File(), next_ * length_, run_.data(), length_, &error_)) {
                held_ = 0;
                return std::nullopt;
            }
        }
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
