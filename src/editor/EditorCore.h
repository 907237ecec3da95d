#pragma once

#include "AppSettings.h"
#include "DialogService.h"
#include "EventIdentities.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "Import.h"
#include "RecordFile.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Beeper;
class FileWriter;
class Clock;
class RecoveryNote;
struct LeftRecovery;
struct RecoveryState;
struct ScratchFiles;

// What a move of the position scroll bar does (see EditorCore::SetPosition).
enum class MoveMode : qint16 { Normal = 0, MoveOnly = -1, AfterDelete = 1, Emptied = 2 };

enum class CommitOutcome { Stored, WriteFailed, BadDate };

// The values of the editor's field controls, as the controls show them.
struct EditorFields {
    QString date;    // the date box
    QString message; // the message box; lines broken by LF
    int activate = 0;
    bool enabled = false;
    bool backDated = false;
    bool cleanUp = false;
    int warn = 0;

    bool operator==(const EditorFields&) const = default;
};

// The two text boxes, by the tags of the window's design.
enum class TextBox { Date = 0, Message = 1 };

struct BoxSelection {
    int start = 0; // the caret when length is 0
    int length = 0;
};

// The editor window as the core sees it. The core holds the truth of every control's value;
// the view shows what it is told and reports the user's changes back to the core.
class EditorView {
public:
    virtual ~EditorView() = default;
    virtual void ShowFields(const EditorFields& fields) = 0;
    virtual void ShowPosition(qint32 value, qint32 maximum) = 0;
    virtual void ShowCounter(const QString& text) = 0;
    virtual void ShowWarnLabel(const QString& text) = 0;
    virtual void ShowStatus(const QString& text) = 0;
    virtual void ShowCaption(const QString& text) = 0;
    virtual void EnableDeleteAndFind(bool enabled) = 0;
    virtual void EnableChecks(bool backDated, bool cleanUp) = 0;
    virtual void ShowRecentFiles(const RecentFiles& list, int count) = 0;
    // The box that has the focus; none when the focus is elsewhere.
    virtual std::optional<TextBox> FocusedBox() const = 0;
    virtual void FocusBox(TextBox box) = 0;
    virtual BoxSelection Selection(TextBox box) const = 0;
    virtual void Select(TextBox box, int start, int length) = 0;
};

// Brings a file into an open working copy from record 2 on, telling the user of every failure
// (OpenIntoWorkingCopy's signature).
using ImportFunction = std::function<ImportResult(
    const QString& path, const EventRecord& defaults, QDate today, RecordFile& into,
    DialogService& dialogs, const std::function<void(const QString&)>& setCaption)>;

// How the editor reaches the records of its working copy. The program uses the file itself; a
// caller may hand in another, so a test can make any read or write fail.
class WorkingCopyAccess {
public:
    virtual ~WorkingCopyAccess() = default;
    virtual std::optional<QByteArray> Read(RecordFile& copy, qint64 record, QString& error);
    virtual bool Write(RecordFile& copy, qint64 record, QByteArrayView bytes, QString& error);
    // Runs of whole records past the file's buffer, from record first on.
    virtual bool ReadRun(RecordFile& copy, qint64 first, char* data, qint64 records,
                         QString& error);
    virtual bool WriteRun(RecordFile& copy, qint64 first, const char* data, qint64 records,
                          QString& error);

    static WorkingCopyAccess& Direct();
};

struct EditorServices {
    const Clock& clock;
    DialogService& dialogs;
    Beeper& beeper;
    AppSettingsValues& settings;
    QString tempFolder;           // where the working copies are made
    ImportFunction import;        // empty: OpenIntoWorkingCopy
    FileWriter* writer = nullptr; // how Save puts the file on the disk; null: the system's
    // The main window's current file: the Open dialog's initial name.
    std::function<QString()> currentFile;
    WorkingCopyAccess* copyAccess = nullptr; // null: the working copy's file itself
    // The per-user folder where unsaved changes outlive a run that ends without closing the
    // editor; empty: none.
    QString recoveryFolder = {};
    // Told the path of every file that Save or Save As has written; empty: no one.
    std::function<void(const QString&)> saved = {};
};

// The editor without its widgets: the state of the window, the change rules, navigation, the
// commit, the file and record commands, and the search. Each event lives in the working copy
// (position p is record p + 1); only the shown one is held in the controls.
class EditorCore {
public:
    EditorCore(EditorServices services, EditorView& view);
    ~EditorCore();
    EditorCore(const EditorCore&) = delete;
    EditorCore& operator=(const EditorCore&) = delete;

    // The load steps: the controls at their starting values and a new working copy, then the
    // main window's current file opened when there is one. false: no working copy could be
    // made (the user has been told) and the window must close.
    bool Load(const QString& currentFile);

    // The controls' values. Each setter runs the change rules when the value changes, whether
    // the user or the program made the change.
    void SetDate(const QString& text);
    void SetMessage(const QString& text);
    void SetActivate(int index);
    void SetCheck(int i, bool checked); // Chk(1) .. Chk(3)
    void SetWarn(int days);
    // The position scroll bar; a change runs navigation, re-entrantly.
    void SetPosition(qint32 value);
    const EditorFields& Fields() const { return fields_; }

    CommitOutcome CommitRecord();
    void Update();
    MsgAnswer AskSaveChanges();
    // Closing, step 1: false when the window must stay open.
    bool MayClose();
    // Closing, the end: the working copy closed and deleted.
    void Discard();
    // The run ends without the editor's own close (a signal to end): unsaved changes, the shown
    // event's values included, are kept for the next editor start to offer, and no question is
    // asked. Discard follows.
    void KeepForRecovery();

    // File commands.
    void FileNew();
    void FileOpen();
    void OpenRecent(int k); // 1..4
    void FileSave(bool saveAs);
    void SetAsDefault();
    // Quit Editor's common first step: false when the user cancelled.
    bool QuitSteps();

    // Record commands.
    void RecordNew();
    void RecordDelete();
    void RecordDuplicate();
    void Find(bool ask); // Find... when ask, else Find Next

    void SetHelpHint();

    // Editor state.
    const QString& EditorFile() const { return editorFile_; }
    const QString& LastLoaded() const { return lastLoaded_; }
    qint32 EventCount() const { return eventCount_; }
    qint32 ShownPos() const { return shownPos_; }
    bool FileChanged() const { return fileChanged_; }
    bool RecChanged() const { return recChanged_; }
    bool Converted() const { return converted_; }
    bool SaveCancelled() const { return saveCancelled_; }
    MoveMode Mode() const { return moveMode_; }
    const QString& FindText() const { return findText_; }
    const QString& Caption() const { return caption_; }
    bool DeleteAndFindEnabled() const { return deleteAndFind_; }
    RecordFile& WorkingCopy();

    // The filters of the two file dialogs.
    static QString OpenFilter();
    static QString SaveFilter();

private:
    WorkingCopyAccess& CopyAccess() const;
    void SetCaption(const QString& caption);
    void ShowCounterFor(qint32 position);
    void SetPositionQuietly(qint32 value);
    void SetMaximum(qint32 maximum);
    void Navigate(qint32 k);
    void SelectBadDate();
    bool ShowEditorRecord(qint32 position);
    void ShowFieldsOf(const EventRecord& record);
    void TakeDefaults();
    void EmptyControls();
    void EnableDeleteAndFind(bool enabled);
    void ChangeRulesOfActivate();
    void FieldsChanged();
    bool DateValid() const;
    std::optional<EventRecord> ReadEvent(qint32 position, QString& error);
    bool WriteEvent(qint32 position, const EventRecord& record, QString& error);
    bool MoveEventsDown(qint32 from, QString& error);
    bool CommonFirstSteps(bool commit, bool ask);
    void OpenPath();
    bool OpenOnce(const QString& path);
    bool SaveOverOutsideChange();
    void TakeNewEvents();
    void RecordsEnd();
    bool SearchShown(TextBox box, int from, bool focusMatch);
    int FindIn(const QString& text, int from) const;
    enum class SearchEnd { Found, NotFound, Stopped };
    SearchEnd FindElsewhere(qint32 c);
    void EndSearch(SearchEnd end);
    void HoldWorkingCopy();
    void FollowIdentities(qint32 removed = 0);
    void SaveIdentitiesOf(const QString& path);
    RecoveryState StateForRecovery();
    void KeepNote();
    bool OfferRecovery();
    bool Restore(LeftRecovery& left);
    bool CreateWorkingCopy(ScratchFiles& into);
    bool MayReplaceRestoredTarget();

    EditorServices services_;
    EditorView& view_;
    std::unique_ptr<ScratchFiles> working_;

    EditorFields fields_;
    qint32 hposValue_ = 1;
    qint32 hposMax_ = 1;
    bool deleteAndFind_ = false;
    QString caption_;

    QString editorFile_;
    QString lastLoaded_;
    qint32 eventCount_ = 0;
    qint32 shownPos_ = 0;
    bool fileChanged_ = false;
    bool recChanged_ = false;
    bool converted_ = false;
    bool saveCancelled_ = false;
    MoveMode moveMode_ = MoveMode::Normal;
    QString findText_;
    bool saveCompleted_ = false;
    // The file the working copy was last read from or saved to, as it was then: a save onto it
    // asks before it replaces a change another program made since.
    QString knownPath_;
    std::optional<FileIdentity> knownIdentity_;
    // The SHA-256 of the file knownIdentity_ names, where it could be read: a rewrite of the same
    // bytes (every load of the main window rewrites its file) is no change to ask about.
    std::optional<QByteArray> knownDigest_;
    std::unique_ptr<RecoveryNote> note_; // null: no recovery for this editor
    struct NotedState {
        QString editorFile;
        bool converted = false;
        qint32 count = -1;
        bool unsaved = false;
        const ScratchFiles* copy = nullptr;
        std::optional<FileIdentity> known;
        bool operator==(const NotedState&) const = default;
    };
    // The identity of each event of the working copy, position p at p - 1; empty for an event
    // that has none yet (new, or a duplicate). Followed through every record command and written
    // beside the file at Save; where they were not followed (a restored copy), Save matches the
    // events to what the file's side file holds.
    std::vector<EventIdentity> ids_;
    bool idsFollowed_ = false;
    NotedState noted_;      // what the note holds
    bool keepCopy_ = false; // the working copy is a recovery's records now
    // editorFile_ came from a recovery's note, not from an open or the Save As dialog.
    bool restoredTarget_ = false;
};

// How the date box shows a stored date field: the display form, or the stored text itself when
// it is not date text.
QString ShownDate(QByteArrayView storedDate, QDate today);
// How the message box shows a stored message: without surrounding blanks, lines broken by LF.
QString ShownMessage(QByteArrayView storedMessage);
// The message as it is stored: CR LF line breaks, single-byte.
QByteArray StoredMessage(const QString& shown);
