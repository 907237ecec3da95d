#pragma once

#include "EditorCore.h"
#include "HeldFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What the editor leaves behind so that its unsaved changes outlive a run that did not end
// through the editor's own close: the working copy's state, and the file holding its records.
struct RecoveryState {
    QString editorFile;
    bool converted = false;
    qint32 count = 0;
    bool unsaved = false; // false: nothing to restore, the records are only to be removed
    QString records;      // records 1 to count + 1 of the working copy
    FileId recordsId;
    qint32 shown = 0;
    std::optional<EditorFields> fields; // the shown event's values when they were not stored
    // The file as the editor last read or saved it, so that a save of the restored changes asks
    // before it replaces a change made since. nullopt: a note of the first form, which did not
    // keep it, and the file counts as unknown.
    struct KnownFile {
        QString path;
        std::optional<FileIdentity> identity;
        std::optional<QByteArray> digest; // SHA-256
        bool operator==(const KnownFile&) const = default;
    };
    std::optional<KnownFile> known;
    bool operator==(const RecoveryState&) const = default;
};

QByteArray RecoveryText(const RecoveryState& state);
// nullopt for anything that this program did not write so (every field is checked). Notes of
// the first form, which kept no known file, are read too.
std::optional<RecoveryState> ReadRecoveryText(QByteArrayView text);

// This run's note in the per-user data folder, held locked while the run lives, so that a run
// that ends without closing the editor (a signal, a crash, a kill) leaves it for the next one.
class RecoveryNote {
public:
    // null when the folder cannot take a note: the editor then works without recovery.
    static std::unique_ptr<RecoveryNote> Begin(const QString& folder);
    // Rewrites the note when the state differs from what it holds.
    void Keep(const RecoveryState& state);
    // Where the records go when the working copy is taken out of the temporary folder.
    QString RecordsPath() const;
    // The name that this run's working copies beside the note begin with, so that they are
    // known for the note's own and go with it.
    QString WorkingCopyPrefix() const;
    // The editor closed by itself: nothing is left.
    void Remove();
    // The run ends with the note in place for the next one.
    void Leave();

private:
    explicit RecoveryNote(std::unique_ptr<HeldFile> file) : file_(std::move(file)) {}
    std::unique_ptr<HeldFile> file_;
    QByteArray written_;
};

// A recovery left by a run that has ended, held by this run now.
struct LeftRecovery {
    std::unique_ptr<HeldFile> note;
    std::unique_ptr<HeldFile> records;
    RecoveryState state;
    QDateTime ended; // when its records were last written

    void Discard();
};

// The next recovery in the folder left by a run that has ended and holding unsaved changes.
// Only a note and records of this user's, mode 0600, regular files in the folder itself are
// taken. Notes that hold nothing to restore, damaged notes and notes whose records are gone or
// are not what the note says are removed on the way, with the records of the ended run; a file
// that a note names elsewhere is never touched.
std::optional<LeftRecovery> NextLeftRecovery(const QString& folder);

// Copies records 1 to records (1019 bytes each) of one open file into another, past both
// files' buffers.
bool CopyRecords(QFileDevice& from, QFileDevice& to, qint64 records, QString* error = nullptr);

// The records that the notes in the folder name, of live runs and ended ones alike: what a
// clean-up of the temporary folder must leave for a recovery.
QStringList RecordsNamedByNotes(const QString& folder);
