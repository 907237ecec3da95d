#include "EditorCore.h"

#include "Classify.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateReader.h"
#include "DateText.h"
#include "Desktop.h"
#include "EditorRecovery.h"
#include "ErrorBox.h"
#include "EventIdentities.h"
#include "FileIo.h"
#include "FileTexts.h"
#include "HelpTopics.h"
#include "HiddenTexts.h"
#include "RecentFiles.h"
#include "SaveWorkingCopy.h"
#include "Scratch.h"
#include "SignalCleanup.h"
#include "TextCuts.h"

#include <QFileInfo>
#include <QLocale>
#include <cerrno>

namespace {

// The digest of the file at path while it is still the file identity names; nullopt when it is
// not, or cannot be read.
std::optional<QByteArray> DigestWhileSame(const QString& path,
                                          const std::optional<FileIdentity>& identity) {
    if (!identity)
        return std::nullopt;
    const std::optional<FileContent> content = ContentOfFile(path);
    if (!content || content->identity != *identity)
        return std::nullopt;
    return content->digest;
}

const QString HelpHint = QStringLiteral("Press F1 for help.");
const QString WarnCaption = QStringLiteral("&3. Warn in advance:");
const QString CounterCaption = QStringLiteral("Current Record:");
constexpr int FindHelpTopic = HelpTopics::Find;
constexpr int LastActivate = Once;

QString EditorTitle() {
    return AppTitle() + QStringLiteral(" Editor");
}

QString TitleWithFile(const QString& path) {
    return EditorTitle() + QStringLiteral(" [") + FileNamePart(path) + QLatin1Char(']');
}

// The caption for the editor's file, or for none yet.
QString CaptionFor(const QString& path) {
    return path.isEmpty() ? EditorTitle() + QStringLiteral(" [Untitled]") : TitleWithFile(path);
}

QByteArray TrimTrailing(QByteArrayView text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return text.first(end).toByteArray();
}

bool IsBlankRecord(QByteArrayView date) {
    return TrimTrailing(date) == Texts().BlankMarker;
}

int ClampWarn(int warn) {
    return qBound(0, warn, MaxWarn);
}

// Passes over most stored messages without decoding them: a search text of printable ASCII
// matches a shown message only where its bytes hold it in some letter case, as every other
// character of the code page differs from ASCII letters in every case.
class AsciiFilter {
public:
    static std::optional<AsciiFilter> For(const QString& wanted) {
        if (wanted.isEmpty())
            return std::nullopt;
        QByteArray lower;
        for (QChar c : wanted) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                return std::nullopt;
            lower += char(QChar::toLower(c.unicode()));
        }
        return AsciiFilter(lower);
    }
    bool MayHold(QByteArrayView stored) {
        folded_.resize(stored.size());
        const char* from = stored.data();
        char* to = folded_.data();
        for (qsizetype i = 0; i < stored.size(); ++i)
            to[i] = from[i] >= 'A' && from[i] <= 'Z' ? char(from[i] | 0x20) : from[i];
        return QByteArrayView(folded_).indexOf(lower_) >= 0;
    }

private:
    explicit AsciiFilter(QByteArray lower) : lower_(std::move(lower)) {}
    QByteArray lower_;
    QByteArray folded_;
};

} // namespace

QString ShownDate(QByteArrayView storedDate, QDate today) {
    if (const auto display = DisplayDate(storedDate, today))
        return FromAnsi(*display);
    // Not date text: the user sees what is there and may mend it.
    return FromAnsi(TrimSpaces(storedDate));
}

QString ShownMessage(QByteArrayView storedMessage) {
    return FromAnsiWithLineFeeds(TrimSpaces(storedMessage));
}

QByteArray StoredMessage(const QString& shown) {
    QString stored = shown;
    stored.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToAnsi(stored);
}

EditorCore::EditorCore(EditorServices services, EditorView& view)
    : services_(std::move(services)), view_(view), working_(std::make_unique<ScratchFiles>()) {}

EditorCore::~EditorCore() {
    Discard();
}

RecordFile& EditorCore::WorkingCopy() {
    return working_->WorkingCopy.file;
}

WorkingCopyAccess& EditorCore::CopyAccess() const {
    return services_.copyAccess ? *services_.copyAccess : WorkingCopyAccess::Direct();
}

std::optional<QByteArray> WorkingCopyAccess::Read(RecordFile& copy, qint64 record, QString& error) {
    auto bytes = copy.Read(record);
    if (!bytes)
        error = copy.ErrorText();
    return bytes;
}

bool WorkingCopyAccess::Write(RecordFile& copy, qint64 record, QByteArrayView bytes,
                              QString& error) {
    if (copy.Write(record, bytes))
        return true;
    error = copy.ErrorText();
    return false;
}

bool WorkingCopyAccess::ReadRun(RecordFile& copy, qint64 first, char* data, qint64 records,
                                QString& error) {
    return ReadAt(copy.File(), (first - 1) * copy.RecordLength(), data,
                  records * copy.RecordLength(), &error);
}

bool WorkingCopyAccess::WriteRun(RecordFile& copy, qint64 first, const char* data, qint64 records,
                                 QString& error) {
    return WriteAt(copy.File(), (first - 1) * copy.RecordLength(), data,
                   records * copy.RecordLength(), &error);
}

WorkingCopyAccess& WorkingCopyAccess::Direct() {
    static WorkingCopyAccess direct;
    return direct;
}

QString EditorCore::OpenFilter() {
    const QString app = AppTitle();
    const QString book = FromAnsi(Texts().AddressBookName);
    return app + QStringLiteral(" Files (*.tms)|*.tms|") + app.left(6) +
           QStringLiteral("3.0, 2.01 Files (*.tms)|*.tms|") + book +
           QStringLiteral("21 Files (*.qrv)|*.qrv|") + book.left(12) +
           QStringLiteral("0 Files (*.qrv)|*.qrv|vCard Files (*.vcf)|*.vcf;*.vcard|iCalendar "
                          "Files (*.ics)|*.ics;*.ical|All Files (*.*)|*.*");
}

QString EditorCore::SaveFilter() {
    return AppTitle() + QStringLiteral(" Files (*.tms)|*.tms|All Files (*.*)|*.*");
}

bool EditorCore::Load(const QString& currentFile) {
    view_.ShowWarnLabel(WarnCaption);
    SetCaption(EditorTitle());
    view_.ShowCounter(CounterCaption);
    view_.ShowPosition(hposValue_, hposMax_);
    TakeDefaults();
    // The repetition decides the check boxes' enabling even when the default left it as it was.
    ChangeRulesOfActivate();
    recChanged_ = false;
    fileChanged_ = false;
    editorFile_.clear();
    note_ = RecoveryNote::Begin(services_.recoveryFolder);
    if (!CreateWorkingCopy(*working_))
        return false;
    HoldWorkingCopy();
    if (OfferRecovery()) {
        // The restored changes stand in place of the main window's file.
    } else if (!currentFile.isEmpty()) {
        editorFile_ = QLatin1Char('+') + currentFile;
        FileOpen();
    }
    RecentFiles& recent = services_.settings.EditorRecentFiles;
    view_.ShowRecentFiles(recent, AddRecentFile(QString(), recent));
    return true;
}

void EditorCore::Discard() {
    if (note_)
        note_->Remove();
    note_.reset();
    if (working_ && keepCopy_)
        working_->WorkingCopy.file.Close();
    else if (working_)
        DeleteScratchFile(working_->WorkingCopy);
    eventCount_ = 0;
    shownPos_ = 0;
}

// --- Recovery ---

// With a note, the working copy lives beside it, named for it: what a kill leaves there is where
// the next run takes a recovery's records from, and from nowhere else.
bool EditorCore::CreateWorkingCopy(ScratchFiles& into) {
    if (note_)
        return CreateScratchFile(into, ScratchKind::WorkingCopy, services_.recoveryFolder,
                                 services_.dialogs, note_->WorkingCopyPrefix());
    return CreateScratchFile(into, ScratchKind::WorkingCopy, services_.tempFolder,
                             services_.dialogs);
}

// The working copy is held locked, so no later run takes it for the records of an ended one.
void EditorCore::HoldWorkingCopy() {
    LockForThisRun(WorkingCopy().File());
    KeepNote();
}

RecoveryState EditorCore::StateForRecovery() {
    RecoveryState state;
    state.editorFile = editorFile_;
    state.converted = converted_;
    state.count = eventCount_;
    state.unsaved = fileChanged_ || recChanged_;
    state.records = working_->WorkingCopy.path;
    state.recordsId = IdOfOpenFile(WorkingCopy().File()).value_or(FileId{});
    state.known = RecoveryState::KnownFile{knownPath_, knownIdentity_, knownDigest_};
    return state;
}

// Runs after every change of the editor's state, so it looks at the few values the note holds
// before it builds the note: stepping through the events changes none of them.
void EditorCore::KeepNote() {
    if (!note_)
        return;
    const NotedState noted{editorFile_,    converted_,    eventCount_, fileChanged_ || recChanged_,
                           working_.get(), knownIdentity_};
    if (noted == noted_)
        return;
    noted_ = noted;
    note_->Keep(StateForRecovery());
}

void EditorCore::KeepForRecovery() {
    if (!note_)
        return;
    if (!fileChanged_ && !recChanged_) {
        note_->Remove();
        note_.reset();
        return;
    }
    RecoveryState state = StateForRecovery();
    state.shown = qBound(0, shownPos_, eventCount_);
    if (recChanged_)
        state.fields = fields_;
    RecordFile& copy = WorkingCopy();
    bool kept = false;
    if (QFileInfo(working_->WorkingCopy.path).path() == QFileInfo(note_->RecordsPath()).path()) {
        // The working copy is beside the note already: it stays as the recovery's records.
        kept = copy.Flush() && FlushToDisk(copy.File());
        keepCopy_ = kept;
        if (kept)
            KeepOnTermination(working_->WorkingCopy.path);
    } else {
        // Records are only ever taken from beside the note, never from the temporary folder.
        auto records = copy.Flush() ? HeldFile::Create(note_->RecordsPath()) : nullptr;
        kept = records && CopyRecords(copy.File(), records->File(), qint64(eventCount_) + 1) &&
               FlushToDisk(records->File());
        if (kept) {
            state.records = records->Path();
            state.recordsId = records->Id();
        } else if (records) {
            records->Remove();
        }
    }
    if (!kept) {
        note_->Remove();
        note_.reset();
        return;
    }
    note_->Keep(state);
    note_->Leave();
    note_.reset();
}

bool EditorCore::OfferRecovery() {
    DialogService& dialogs = services_.dialogs;
    while (auto left = NextLeftRecovery(services_.recoveryFolder)) {
        const QString when =
            QLocale::c().toString(left->ended, QStringLiteral("ddd, MMM dd, yyyy, hh:mm"));
        // The note is only as trustworthy as its folder: the user sees which file it is for.
        const QString file = left->state.editorFile.isEmpty() ? QStringLiteral("a new file")
                                                              : left->state.editorFile;
        const MsgAnswer answer = dialogs.Message(
            {QStringLiteral("Restore the changes to ") + file + QStringLiteral(", last made on ") +
                 when + QStringLiteral(", that were not saved when ") + AppTitle() +
                 QStringLiteral(" was ended?"),
             MsgButtons::YesNo, MsgIcon::Question, AppTitle(), 0});
        if (answer == MsgAnswer::Yes)
            return Restore(*left);
        // A box closed without an answer (the run is ending) keeps the recovery for later.
        if (answer != MsgAnswer::No)
            return false;
        left->Discard();
    }
    return false;
}

// The ended run's working copy comes back as unsaved changes against its file.
bool EditorCore::Restore(LeftRecovery& left) {
    const RecoveryState& state = left.state;
    RecordFile& copy = WorkingCopy();
    QString error;
    const bool copied = copy.Flush() && CopyRecords(left.records->File(), copy.File(),
                                                    qint64(state.count) + 1, &error);
    // Whatever the file read ahead is stale now.
    copy.File().seek(copy.File().size());
    if (!copied) {
        // The recovery stays for a later start.
        services_.dialogs.Message(ErrorBox(error));
        return false;
    }
    editorFile_ = state.editorFile;
    lastLoaded_ = state.editorFile;
    // The file as the ended run read it, so a save asks, as any save does, when it has changed
    // since. A note that did not keep it leaves the file unknown: a save over any file there
    // asks (no file has the empty identity).
    if (state.known && state.known->identity) {
        knownPath_ = state.known->path;
        knownIdentity_ = state.known->identity;
        knownDigest_ = state.known->digest;
    } else {
        knownPath_ = editorFile_;
        knownIdentity_ = FileIdentity{};
        knownDigest_.reset();
    }
    restoredTarget_ = !editorFile_.isEmpty();
    eventCount_ = state.count;
    converted_ = state.converted;
    recChanged_ = false;
    TakeNewEvents();
    const qint32 shown = eventCount_ > 0 ? qMax(1, state.shown) : 0;
    shownPos_ = shown;
    if (shown > 0) {
        SetPositionQuietly(shown);
        ShowEditorRecord(shown);
    } else {
        EmptyControls();
    }
    if (const auto& f = state.fields) {
        // Through the controls' own change rules, as if the user typed them again.
        SetDate(f->date);
        SetMessage(f->message);
        SetActivate(f->activate);
        SetCheck(1, f->enabled);
        SetCheck(2, f->backDated);
        SetCheck(3, f->cleanUp);
        SetWarn(f->warn);
        recChanged_ = true;
    }
    fileChanged_ = true;
    EnableDeleteAndFind(true);
    SetCaption(CaptionFor(editorFile_));
    ShowCounterFor(qMax(1, shown));
    left.Discard();
    KeepNote();
    return true;
}

// --- The controls and their change rules ---

void EditorCore::SetDate(const QString& text) {
    if (text == fields_.date)
        return;
    fields_.date = text;
    view_.ShowFields(fields_);
    recChanged_ = true;
    fileChanged_ = true;
    EnableDeleteAndFind(true);
    KeepNote();
}

void EditorCore::SetMessage(const QString& text) {
    if (text == fields_.message)
        return;
    fields_.message = text;
    view_.ShowFields(fields_);
    recChanged_ = true;
    fileChanged_ = true;
    EnableDeleteAndFind(true);
    KeepNote();
}

void EditorCore::SetActivate(int index) {
    if (index == fields_.activate || index < 0 || index > LastActivate)
        return;
    fields_.activate = index;
    view_.ShowFields(fields_);
    recChanged_ = true;
    ChangeRulesOfActivate();
}

void EditorCore::ChangeRulesOfActivate() {
    view_.EnableChecks(fields_.activate != Daily, fields_.activate == Once);
}

void EditorCore::SetCheck(int i, bool checked) {
    bool* box = i == 1 ? &fields_.enabled : i == 2 ? &fields_.backDated : &fields_.cleanUp;
    if (*box == checked)
        return;
    *box = checked;
    view_.ShowFields(fields_);
    recChanged_ = true;
}

void EditorCore::SetWarn(int days) {
    days = ClampWarn(days);
    if (days == fields_.warn)
        return;
    fields_.warn = days;
    view_.ShowFields(fields_);
    view_.ShowWarnLabel(WarnCaption + QLatin1Char(' ') + QString::number(days) +
                        (days >= 2 ? QStringLiteral(" days") : QStringLiteral(" day")));
    recChanged_ = true;
}

void EditorCore::EnableDeleteAndFind(bool enabled) {
    deleteAndFind_ = enabled;
    view_.EnableDeleteAndFind(enabled);
}

void EditorCore::TakeDefaults() {
    const RecordDefaultsValues& d = services_.settings.RecordDefaults;
    SetActivate(d.Activate >= 0 && d.Activate <= LastActivate ? int(d.Activate) : int(Yearly));
    SetCheck(1, d.Enabled != 0);
    SetCheck(2, d.BackDated != 0);
    SetWarn(d.Warn);
    SetCheck(3, d.CleanUp != 0);
}

void EditorCore::EmptyControls() {
    SetDate(QString());
    SetMessage(QString());
    TakeDefaults();
}

void EditorCore::SetCaption(const QString& caption) {
    caption_ = caption;
    view_.ShowCaption(caption);
}

void EditorCore::SetHelpHint() {
    view_.ShowStatus(HelpHint);
}

void EditorCore::ShowCounterFor(qint32 position) {
    if (eventCount_ > 0)
        view_.ShowCounter(CounterCaption + QLatin1Char(' ') + QString::number(position) +
                          QStringLiteral(" of ") + QString::number(eventCount_));
    else
        view_.ShowCounter(CounterCaption);
}

// --- The working copy ---

std::optional<EventRecord> EditorCore::ReadEvent(qint32 position, QString& error) {
    const auto bytes = CopyAccess().Read(WorkingCopy(), qint64(position) + 1, error);
    if (!bytes)
        return std::nullopt;
    return EventRecord::FromBytes(*bytes);
}

bool EditorCore::WriteEvent(qint32 position, const EventRecord& record, QString& error) {
    return CopyAccess().Write(WorkingCopy(), qint64(position) + 1, record.ToBytes(), error);
}

// Moves the events after position `from` down one place, in runs of records rather than one by
// one: the later runs are read only after the earlier ones have moved, so the order holds.
bool EditorCore::MoveEventsDown(qint32 from, QString& error) {
    RecordFile& copy = WorkingCopy();
    if (!copy.Flush()) {
        error = copy.ErrorText();
        return false;
    }
    QFile& file = copy.File();
    constexpr qint64 Run = 256;
    QByteArray run(Run * EventRecordSize, Qt::Uninitialized);
    const qint64 last = qint64(eventCount_) + 1;
    bool ok = true;
    for (qint64 first = qint64(from) + 2; ok && first <= last; first += Run) {
        const qint64 count = qMin(Run, last - first + 1);
        ok = CopyAccess().ReadRun(copy, first, run.data(), count, error) &&
             CopyAccess().WriteRun(copy, first - 1, run.constData(), count, error);
    }
    // Drops what the file's buffer read ahead before the moves.
    file.seek(file.size());
    return ok;
}

// --- Showing and storing a record ---

bool EditorCore::ShowEditorRecord(qint32 position) {
    QString error;
    const auto record = ReadEvent(position, error);
    if (!record) {
        services_.dialogs.SetPointer(Pointer::Normal);
        services_.dialogs.Message(ErrorBox(error));
        return false;
    }
    ShowFieldsOf(*record);
    return true;
}

void EditorCore::ShowFieldsOf(const EventRecord& record) {
    if (IsBlankRecord(record.Date)) {
        EmptyControls();
        return;
    }
    const RecordDefaultsValues& d = services_.settings.RecordDefaults;
    SetDate(ShownDate(record.Date, services_.clock.Today()));
    SetMessage(ShownMessage(record.Message));
    // Values no control can show are shown as near as the controls allow; nothing is
    // rewritten unless the user edits the record.
    const bool activateShown = record.Activate >= 0 && record.Activate <= LastActivate;
    SetActivate(activateShown ? record.Activate : d.Activate);
    SetCheck(1, record.Enabled != 0);
    SetCheck(2, record.BackDated != 0);
    SetCheck(3, record.CleanUp != 0);
    SetWarn(record.Warn);
    recChanged_ = false;
    services_.dialogs.SetPointer(Pointer::Normal);
}

bool EditorCore::DateValid() const {
    const auto date = ReadDate(fields_.date, services_.clock.Today(), SystemDateOrder());
    return date && DateText(*date);
}

CommitOutcome EditorCore::CommitRecord() {
    const auto date = ReadDate(fields_.date, services_.clock.Today(), SystemDateOrder());
    const auto dateText = date ? DateText(*date) : std::nullopt;
    if (!dateText) {
        services_.dialogs.Message({QStringLiteral("Date is of invalid format."), MsgButtons::Ok,
                                   MsgIcon::Exclamation, AppTitle(), 0});
        return CommitOutcome::BadDate;
    }
    EventRecord record;
    record.Date = *dateText;
    record.Message = FixedField(StoredMessage(fields_.message), MessageLength);
    record.Warn = static_cast<qint16>(fields_.warn);
    record.Activate = static_cast<qint16>(fields_.activate);
    record.Enabled = fields_.enabled ? 1 : 0;
    record.BackDated = fields_.backDated ? 1 : 0;
    record.CleanUp = fields_.cleanUp ? 1 : 0;

    const bool setCount = eventCount_ == 0;
    const bool setShown = shownPos_ == 0;
    if (setCount)
        eventCount_ = 1;
    if (setShown)
        shownPos_ = 1;
    QString error;
    if (WriteEvent(shownPos_, record, error)) {
        FollowIdentities();
        EnableDeleteAndFind(true);
        fileChanged_ = true;
        KeepNote();
        return CommitOutcome::Stored;
    }
    if (setCount)
        eventCount_ = 0;
    if (setShown)
        shownPos_ = 0;
    services_.dialogs.Message(ErrorBox(error));
    return CommitOutcome::WriteFailed;
}

void EditorCore::Update() {
    view_.FocusBox(TextBox::Date);
    if (!recChanged_)
        return;
    switch (CommitRecord()) {
    case CommitOutcome::Stored:
        recChanged_ = false;
        break;
    case CommitOutcome::BadDate:
        view_.Select(TextBox::Date, 0, int(fields_.date.size()));
        break;
    case CommitOutcome::WriteFailed:
        SetPosition(shownPos_);
        break;
    }
}

// --- Navigation ---

void EditorCore::SetPosition(qint32 value) {
    value = qBound(1, value, hposMax_);
    if (value == hposValue_)
        return;
    hposValue_ = value;
    view_.ShowPosition(hposValue_, hposMax_);
    Navigate(value);
}

void EditorCore::SetPositionQuietly(qint32 value) {
    hposValue_ = qBound(1, value, hposMax_);
    view_.ShowPosition(hposValue_, hposMax_);
}

void EditorCore::SetMaximum(qint32 maximum) {
    hposMax_ = qMax(1, maximum);
    if (hposValue_ > hposMax_)
        SetPosition(hposMax_);
    view_.ShowPosition(hposValue_, hposMax_);
}

// A date that could not be stored is selected in its box, for the user to type it again.
void EditorCore::SelectBadDate() {
    view_.FocusBox(TextBox::Date);
    view_.Select(TextBox::Date, 0, int(fields_.date.size()));
}

void EditorCore::Navigate(qint32 k) {
    const qint32 j = shownPos_;
    if (moveMode_ == MoveMode::Normal && k != j && !DateValid()) {
        SetPosition(j);
        return;
    }
    ShowCounterFor(k);
    if (recChanged_ && (moveMode_ == MoveMode::Normal || moveMode_ == MoveMode::MoveOnly)) {
        const CommitOutcome outcome = CommitRecord();
        if (outcome != CommitOutcome::Stored) {
            // Back to the record left, keeping what the user typed there.
            recChanged_ = false;
            const MoveMode noted = moveMode_;
            moveMode_ = MoveMode::MoveOnly;
            SetPosition(j);
            moveMode_ = noted;
            recChanged_ = true;
            if (outcome == CommitOutcome::BadDate) {
                SelectBadDate();
            }
            return;
        }
    }
    if (moveMode_ == MoveMode::MoveOnly || moveMode_ == MoveMode::Emptied) {
        shownPos_ = k;
        return;
    }
    const bool noted = fileChanged_;
    if (ShowEditorRecord(k)) {
        shownPos_ = k;
        fileChanged_ = noted;
    }
}

// --- Asking and closing ---

MsgAnswer EditorCore::AskSaveChanges() {
    const MsgAnswer answer =
        services_.dialogs.Message({QStringLiteral("Save changes?"), MsgButtons::YesNoCancel,
                                   MsgIcon::Question, EditorTitle(), 0});
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No) {
        fileChanged_ = true;
        return MsgAnswer::Cancel;
    }
    fileChanged_ = false;
    if (answer == MsgAnswer::No) {
        recChanged_ = false;
        KeepNote();
        return MsgAnswer::No;
    }
    saveCancelled_ = false;
    // What was typed into an editor without events is event 1, or the user hears why it
    // cannot be and the editor stays as it is: Yes never drops the typed values unsaid.
    if (eventCount_ == 0 && recChanged_) {
        const CommitOutcome stored = CommitRecord();
        if (stored != CommitOutcome::Stored) {
            if (stored == CommitOutcome::BadDate) {
                SelectBadDate();
            }
            fileChanged_ = true;
            return MsgAnswer::Cancel;
        }
    }
    FileSave(false);
    // Only a save that wrote the file (or had nothing to write) lets the caller drop the edits.
    if (saveCancelled_ || !saveCompleted_) {
        fileChanged_ = true;
        return MsgAnswer::Cancel;
    }
    return MsgAnswer::Yes;
}

bool EditorCore::MayClose() {
    if (!fileChanged_ && !recChanged_)
        return true;
    if (recChanged_ && eventCount_ > 0 && CommitRecord() != CommitOutcome::Stored) {
        services_.dialogs.Message(
            {QStringLiteral("Delete this record or enter a valid date before quiting Editor."),
             MsgButtons::Ok, MsgIcon::Exclamation, AppTitle(), 0});
        return false;
    }
    return AskSaveChanges() != MsgAnswer::Cancel;
}

bool EditorCore::CommonFirstSteps(bool commit, bool ask) {
    if (commit && eventCount_ > 0 && recChanged_ && CommitRecord() != CommitOutcome::Stored)
        return false;
    if (ask && fileChanged_ && AskSaveChanges() == MsgAnswer::Cancel)
        return false;
    return true;
}

bool EditorCore::QuitSteps() {
    return CommonFirstSteps(false, true);
}

// --- File commands ---

void EditorCore::FileNew() {
    if (!CommonFirstSteps(true, true))
        return;
    lastLoaded_.clear();
    editorFile_.clear();
    shownPos_ = 0;
    eventCount_ = 0;
    hposMax_ = 1;
    SetPositionQuietly(1);
    EmptyControls();
    EnableDeleteAndFind(false);
    SetCaption(CaptionFor({}));
    view_.ShowCounter(CounterCaption);
    converted_ = false;
    recChanged_ = false;
    fileChanged_ = false;
    restoredTarget_ = false;
    knownPath_.clear();
    knownIdentity_.reset();
    knownDigest_.reset();
    ids_.clear();
    idsFollowed_ = true;
    KeepNote();
    view_.FocusBox(TextBox::Date);
}

void EditorCore::FileOpen() {
    if (!CommonFirstSteps(true, true))
        return;
    if (editorFile_.startsWith(QLatin1Char('+'))) {
        editorFile_ = editorFile_.mid(1);
    } else {
        FileDialogRequest request;
        request.kind = FileDialogKind::Open;
        request.title = QStringLiteral("Open");
        request.initialName = services_.currentFile ? services_.currentFile() : QString();
        request.filter = OpenFilter();
        request.defaultExtension = QStringLiteral("TMS");
        request.fileMustExist = true;
        request.pathMustExist = true;
        request.hideReadOnly = true;
        const FileDialogResult chosen = services_.dialogs.FileDialog(request);
        if (chosen.outcome == DialogOutcome::Failed)
            services_.dialogs.Message(ErrorBox(chosen.error));
        if (chosen.outcome != DialogOutcome::Chosen)
            return;
        editorFile_ = chosen.path;
    }
    OpenPath();
}

void EditorCore::OpenRecent(int k) {
    if (k < 1 || k > 4 || !CommonFirstSteps(false, true))
        return;
    editorFile_ = RecentFileFromCaption(
        RecentFileCaption(k, services_.settings.EditorRecentFiles[std::size_t(k - 1)]));
    OpenPath();
}

void EditorCore::OpenPath() {
    bool lastTried = editorFile_ == lastLoaded_;
    while (!OpenOnce(editorFile_)) {
        if (lastLoaded_.isEmpty() || lastTried) {
            editorFile_.clear();
            SetCaption(EditorTitle());
            return;
        }
        lastTried = true;
        editorFile_ = lastLoaded_;
    }
}

// The scroll bar for a working copy filled anew. The position is only taken here: nothing of
// the old contents is stored or read.
void EditorCore::TakeNewEvents() {
    const MoveMode noted = moveMode_;
    moveMode_ = MoveMode::Emptied;
    SetPosition(1);
    moveMode_ = noted;
    SetMaximum(eventCount_);
}

bool EditorCore::OpenOnce(const QString& path) {
    DialogService& dialogs = services_.dialogs;
    // The file comes into a working copy of its own, which replaces the old one only when the
    // whole file has come in: a failure part of the way leaves the old events as they were.
    auto fresh = std::make_unique<ScratchFiles>();
    if (!CreateWorkingCopy(*fresh))
        return false;
    const EventRecord defaults = DefaultsRecord(services_.settings.RecordDefaults);
    const auto setCaption = [this](const QString& caption) { SetCaption(caption); };
    const ImportFunction& import = services_.import ? services_.import : OpenIntoWorkingCopy;
    const ImportResult result = import(path, defaults, services_.clock.Today(),
                                       fresh->WorkingCopy.file, dialogs, setCaption);
    if (result.kind == ImportKind::Failed || result.count < 0 ||
        result.count > std::numeric_limits<qint32>::max() - 1) {
        DeleteScratchFile(fresh->WorkingCopy);
        return false;
    }
    DeleteScratchFile(working_->WorkingCopy);
    working_ = std::move(fresh);
    HoldWorkingCopy();

    eventCount_ = static_cast<qint32>(result.count);
    lastLoaded_ = path;
    restoredTarget_ = false;
    knownPath_ = path;
    knownIdentity_ = result.identity;
    knownDigest_ = DigestWhileSame(path, knownIdentity_);
    {
        // What the events are called now, before any is edited.
        const auto ids = IdentitiesOfFile(WorkingCopy().File(), result.count + 1, path);
        idsFollowed_ = ids.has_value();
        ids_ = ids.value_or(std::vector<EventIdentity>());
    }
    converted_ = false;
    if (result.kind != ImportKind::Copied) {
        fileChanged_ = true;
        converted_ = true;
    }
    recChanged_ = false;
    TakeNewEvents();
    if (eventCount_ > 0) {
        shownPos_ = 1;
        const bool notedChange = fileChanged_;
        const bool shown = ShowEditorRecord(1);
        fileChanged_ = notedChange;
        if (!shown)
            return true;
    } else {
        shownPos_ = 0;
        EmptyControls();
        recChanged_ = false;
        fileChanged_ = converted_;
    }
    EnableDeleteAndFind(true);
    RecentFiles& recent = services_.settings.EditorRecentFiles;
    view_.ShowRecentFiles(recent, AddRecentFile(editorFile_, recent));
    SetCaption(TitleWithFile(editorFile_));
    ShowCounterFor(1);
    KeepNote();
    return true;
}

void EditorCore::FileSave(bool saveAs) {
    saveCompleted_ = false;
    if (!CommonFirstSteps(true, false))
        return;
    if (eventCount_ == 0) {
        saveCompleted_ = true;
        return;
    }
    DialogService& dialogs = services_.dialogs;
    if (converted_ || editorFile_.isEmpty() || saveAs) {
        if (converted_ && !editorFile_.isEmpty())
            editorFile_ = ConvertedFileName(editorFile_);
        FileDialogRequest request;
        request.kind = FileDialogKind::Save;
        request.title = QStringLiteral("Save As");
        request.initialName = editorFile_;
        request.filter = SaveFilter();
        request.defaultExtension = QStringLiteral("TMS");
        request.confirmOverwrite = true;
        request.pathMustExist = true;
        request.hideReadOnly = true;
        const FileDialogResult chosen = dialogs.FileDialog(request);
        if (chosen.outcome == DialogOutcome::Failed)
            dialogs.Message(ErrorBox(chosen.error));
        if (chosen.outcome != DialogOutcome::Chosen) {
            saveCancelled_ = true;
            return;
        }
        saveCancelled_ = false;
        editorFile_ = chosen.path;
        restoredTarget_ = false;
    }
    if (restoredTarget_ && !MayReplaceRestoredTarget())
        return;
    SetCaption(QStringLiteral("Saving ") + editorFile_ + QStringLiteral("..."));
    dialogs.SetPointer(Pointer::Busy);
    if (!FileExists(editorFile_))
        services_.beeper.Beep();
    QString error;
    SaveIdentities identities;
    if (knownIdentity_ && (editorFile_ == knownPath_ || SameFile(editorFile_, knownPath_)))
        identities.expected = knownIdentity_;
    bool saved = WorkingCopy().Flush();
    if (!saved)
        error = WorkingCopy().ErrorText();
    else
        for (;;) {
            saved = SaveWorkingCopy(
                WorkingCopy(), eventCount_, editorFile_, FileReplacement::Target::MayBeNew, &error,
                services_.writer ? *services_.writer : FileWriter::System(), &identities);
            if (saved || !identities.changedOutside)
                break;
            const bool sameBytes =
                knownDigest_ && DigestWhileSame(editorFile_, identities.found) == knownDigest_;
            if (!sameBytes && !SaveOverOutsideChange()) {
                SetCaption(TitleWithFile(editorFile_));
                return;
            }
            // Yes (or the same bytes) covers the change seen; one made since asks again.
            identities.expected = identities.found;
        }
    if (!saved) {
        dialogs.SetPointer(Pointer::Normal);
        dialogs.Message(ErrorBox(
            ReplacementFailureText(error, QStringLiteral(" while saving ") + editorFile_)));
        SetCaption(TitleWithFile(editorFile_));
        return;
    }
    recChanged_ = false;
    fileChanged_ = false;
    converted_ = false;
    SaveIdentitiesOf(editorFile_);
    knownPath_ = editorFile_;
    knownIdentity_ = identities.saved;
    knownDigest_ = DigestWhileSame(editorFile_, knownIdentity_);
    restoredTarget_ = false;
    RecentFiles& recent = services_.settings.EditorRecentFiles;
    view_.ShowRecentFiles(recent, AddRecentFile(editorFile_, recent));
    SetCaption(TitleWithFile(editorFile_));
    dialogs.SetPointer(Pointer::Normal);
    saveCompleted_ = true;
    KeepNote();
    if (services_.saved)
        services_.saved(editorFile_);
}

// Restored changes name their file only through the note an ended run left, which anyone who
// can write the folder can forge: like any save without the dialog, they go to an event file
// of this version or to a name that is free, never over another kind of file.
bool EditorCore::MayReplaceRestoredTarget() {
    const PathKind kind = KindOfPath(editorFile_);
    if (kind == PathKind::Missing ||
        (kind == PathKind::RegularFile && ClassifyEventFile(editorFile_) == FileKind::Current))
        return true;
    services_.dialogs.Message({editorFile_ + QStringLiteral(" is not an event file of ") +
                                   AppTitle() +
                                   QStringLiteral(", so the restored changes are not saved over"
                                                  " it. Save them with Save As."),
                               MsgButtons::Ok, MsgIcon::Exclamation, EditorTitle(), 0});
    return false;
}

// Another program changed the file since the editor read or saved it: Yes replaces that change
// with the editor's events, No keeps both (the file as it is, the edits unsaved).
bool EditorCore::SaveOverOutsideChange() {
    DialogService& dialogs = services_.dialogs;
    dialogs.SetPointer(Pointer::Normal);
    MessageBoxRequest question{editorFile_ + QStringLiteral(" was changed by another program since"
                                                            " it was opened. Save over those"
                                                            " changes?"),
                               MsgButtons::YesNo, MsgIcon::Exclamation, EditorTitle(), 0};
    question.defaultButton = 2;
    const bool yes = dialogs.Message(question) == MsgAnswer::Yes;
    if (yes)
        dialogs.SetPointer(Pointer::Busy);
    return yes;
}

void EditorCore::SetAsDefault() {
    RecordDefaultsValues& d = services_.settings.RecordDefaults;
    d.Activate = static_cast<qint16>(fields_.activate);
    d.Enabled = fields_.enabled ? 1 : 0;
    d.BackDated = fields_.backDated ? 1 : 0;
    d.Warn = static_cast<qint16>(fields_.warn);
    d.CleanUp = fields_.cleanUp ? 1 : 0;
}

// --- Record commands ---

// The identities after a record command: the removed event's goes, those after it move up with
// their events, and an event past the last has none until Save gives it one.
void EditorCore::FollowIdentities(qint32 removed) {
    if (removed >= 1 && std::size_t(removed) <= ids_.size())
        ids_.erase(ids_.begin() + (removed - 1));
    ids_.resize(std::size_t(qMax(eventCount_, 0)));
}

// The identities of the events just saved at path, beside it; a failure there costs only them.
void EditorCore::SaveIdentitiesOf(const QString& path) {
    QFile& copy = WorkingCopy().File();
    const qint64 n = qint64(eventCount_) + 1;
    StoredIdentities saved;
    if (!idsFollowed_ || ids_.size() != std::size_t(eventCount_)) {
        // Not followed: the events as they stand matched to what the side file says.
        if (!IdentitiesOfFile(copy, n, path, EnabledEvent, &saved))
            return;
        ids_ = saved.ids;
        idsFollowed_ = true;
    } else {
        auto marks = MarksOfFile(copy, n);
        if (!marks)
            return;
        FillNewIdentities(ids_, EventsOfFile(copy));
        saved.marks = std::move(*marks);
        saved.ids = ids_;
    }
    WriteIdentities(path, saved);
}

void EditorCore::RecordsEnd() {
    recChanged_ = true;
    KeepNote();
    view_.FocusBox(TextBox::Date);
    moveMode_ = MoveMode::Normal;
}

void EditorCore::RecordNew() {
    if (CommitRecord() != CommitOutcome::Stored)
        return;
    moveMode_ = MoveMode::MoveOnly;
    SetMaximum(hposMax_ + 1);
    eventCount_ = hposMax_;
    FollowIdentities();
    SetPosition(hposMax_);
    EmptyControls();
    shownPos_ = hposValue_;
    RecordsEnd();
}

void EditorCore::RecordDuplicate() {
    if (CommitRecord() != CommitOutcome::Stored)
        return;
    eventCount_ += 1;
    // The copy is an event of its own, with an identity of its own.
    FollowIdentities();
    moveMode_ = MoveMode::MoveOnly;
    SetMaximum(hposMax_ + 1);
    SetPosition(hposMax_);
    shownPos_ = hposValue_;
    CommitRecord();
    RecordsEnd();
}

void EditorCore::RecordDelete() {
    // The event shown is the one deleted, wherever a failed read left the scroll bar.
    if (shownPos_ >= 1 && hposValue_ != shownPos_)
        SetPositionQuietly(shownPos_);
    if (hposMax_ == 1) {
        eventCount_ = 0;
        FollowIdentities(1);
        moveMode_ = MoveMode::Emptied;
        SetPosition(1);
        EmptyControls();
        EnableDeleteAndFind(false);
        shownPos_ = 0;
        view_.ShowCounter(CounterCaption);
    } else if (shownPos_ == hposMax_) {
        moveMode_ = MoveMode::AfterDelete;
        eventCount_ = hposMax_ - 1;
        FollowIdentities(shownPos_);
        SetPosition(hposValue_ - 1);
        shownPos_ = hposValue_;
        SetMaximum(eventCount_);
    } else {
        QString error;
        if (!MoveEventsDown(shownPos_, error)) {
            // Every event is still in the copy, one of them twice at most: nothing is lost.
            services_.dialogs.Message(ErrorBox(error));
            fileChanged_ = true;
            RecordsEnd();
            return;
        }
        SetMaximum(hposMax_ - 1);
        eventCount_ = hposMax_;
        FollowIdentities(shownPos_);
        moveMode_ = MoveMode::AfterDelete;
        ShowEditorRecord(shownPos_);
    }
    if (eventCount_ > 0)
        ShowCounterFor(hposValue_);
    fileChanged_ = true;
    RecordsEnd();
}

// --- Find ---

// InStr on the searched forms: position (from 1) of the search text in text from position
// from, 0 when it is not there.
int EditorCore::FindIn(const QString& text, int from) const {
    const QString searched = TrimSpaces(text);
    const QString wanted = TrimSpaces(findText_);
    if (from < 1 || from > searched.size())
        return 0;
    if (wanted.isEmpty())
        return from;
    const qsizetype at = searched.indexOf(wanted, from - 1, Qt::CaseInsensitive);
    return at < 0 ? 0 : int(at + 1);
}

bool EditorCore::SearchShown(TextBox box, int from, bool focusMatch) {
    const int q = FindIn(box == TextBox::Date ? fields_.date : fields_.message, from);
    if (q == 0)
        return false;
    if (focusMatch)
        view_.FocusBox(box);
    view_.Select(box, q - 1, int(findText_.size()));
    return true;
}

void EditorCore::Find(bool ask) {
    DialogService& dialogs = services_.dialogs;
    if (ask) {
        for (TextBox box : {TextBox::Date, TextBox::Message}) {
            const BoxSelection s = view_.Selection(box);
            if (s.length > 0)
                findText_ =
                    (box == TextBox::Date ? fields_.date : fields_.message).mid(s.start, s.length);
        }
        findText_ = dialogs.Input({QStringLiteral("Enter text to search for"),
                                   QStringLiteral("Find"), findText_, FindHelpTopic});
    }
    if (findText_.isEmpty()) {
        moveMode_ = MoveMode::Normal;
        return;
    }
    dialogs.SetPointer(Pointer::Busy);
    view_.ShowStatus(QStringLiteral("Searching for \"") + findText_ + QStringLiteral("\"..."));

    // The shown event from where the user is: a match still selected is passed over.
    const std::optional<TextBox> focused = view_.FocusedBox();
    const auto fromCaret = [this](TextBox box) {
        const BoxSelection s = view_.Selection(box);
        return s.start + 1 + (s.length > 0 ? 1 : 0);
    };
    if ((focused == TextBox::Date && SearchShown(TextBox::Date, fromCaret(TextBox::Date), false)) ||
        SearchShown(TextBox::Message, focused == TextBox::Message ? fromCaret(TextBox::Message) : 1,
                    true))
        EndSearch(SearchEnd::Found);
    else
        EndSearch(FindElsewhere(shownPos_));
}

// The other events, then the starting one from its beginning. The events between are read
// from the working copy rather than shown one by one; only the first move, which stores a
// changed event, and the move to the match go through navigation, so the user ends where the
// step-by-step search would have ended.
EditorCore::SearchEnd EditorCore::FindElsewhere(qint32 c) {
    const qint32 n = eventCount_;
    std::vector<std::pair<qint32, qint32>> passes;
    if (c >= n)
        passes.push_back({1, n});
    else
        passes = {{c + 1, n}, {1, c - 1}};
    bool firstMove = true;
    const QDate today = services_.clock.Today();
    std::optional<AsciiFilter> quick = AsciiFilter::For(TrimSpaces(findText_));
    for (const auto& [from, to] : passes) {
        for (qint32 k = from; k <= to; ++k) {
            if (firstMove) {
                firstMove = false;
                SetPosition(k);
                // Refused (the shown date cannot be stored) or not readable: the user has been
                // told, and every later step would be refused the same way.
                if (shownPos_ != k)
                    return SearchEnd::Stopped;
            }
            QString date, message;
            if (k == shownPos_) {
                date = fields_.date;
                message = fields_.message;
            } else {
                QString error;
                const auto record = ReadEvent(k, error);
                if (!record) {
                    SetPosition(k); // tells the user, as showing it would
                    return SearchEnd::Stopped;
                }
                if (!IsBlankRecord(record->Date)) {
                    date = ShownDate(record->Date, today);
                    if (!quick || quick->MayHold(record->Message))
                        message = ShownMessage(record->Message);
                }
            }
            std::optional<TextBox> box;
            if (FindIn(date, 1) > 0)
                box = TextBox::Date;
            else if (FindIn(message, 1) > 0)
                box = TextBox::Message;
            else
                continue;
            SetPosition(k);
            if (shownPos_ != k)
                return SearchEnd::Stopped;
            SearchShown(*box, 1, true);
            return SearchEnd::Found;
        }
    }
    if (c >= 1)
        SetPosition(c);
    return SearchShown(TextBox::Date, 1, false) || SearchShown(TextBox::Message, 1, false)
               ? SearchEnd::Found
               : SearchEnd::NotFound;
}

void EditorCore::EndSearch(SearchEnd end) {
    moveMode_ = MoveMode::Normal;
    services_.dialogs.SetPointer(Pointer::Normal);
    if (end == SearchEnd::NotFound)
        services_.dialogs.Message({QLatin1Char('"') + findText_ + QStringLiteral("\" not found."),
                                   MsgButtons::Ok, MsgIcon::Exclamation, AppTitle(), 0});
    SetHelpHint();
}
