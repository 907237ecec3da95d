#pragma once

#include "EditorCore.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>

// The editor's view as the core tests see it: the values the core last showed, a focus and a
// selection per box that the test sets as the user would.
class RecordingEditorView final : public EditorView {
public:
    void ShowFields(const EditorFields& shown) override { fields = shown; }
    void ShowPosition(qint32 value, qint32 maximum) override {
        position = value;
        maximumPosition = maximum;
    }
    void ShowCounter(const QString& text) override { counter = text; }
    void ShowWarnLabel(const QString& text) override { warnLabel = text; }
    void ShowStatus(const QString& text) override { status = text; }
    void ShowCaption(const QString& text) override { caption = text; }
    void EnableDeleteAndFind(bool enabled) override { deleteAndFind = enabled; }
    void EnableChecks(bool backDated, bool cleanUp) override {
        backDatedEnabled = backDated;
        cleanUpEnabled = cleanUp;
    }
    void ShowRecentFiles(const RecentFiles& list, int count) override {
        recent = list;
        recentCount = count;
    }
    std::optional<TextBox> FocusedBox() const override { return focus; }
    void FocusBox(TextBox box) override { focus = box; }
    BoxSelection Selection(TextBox box) const override {
        const auto at = selection.find(box);
        return at == selection.end() ? BoxSelection{} : at->second;
    }
    void Select(TextBox box, int start, int length) override { selection[box] = {start, length}; }

    EditorFields fields;
    qint32 position = 0, maximumPosition = 0;
    QString counter, warnLabel, status, caption;
    bool deleteAndFind = false, backDatedEnabled = true, cleanUpEnabled = true;
    RecentFiles recent;
    int recentCount = 0;
    std::optional<TextBox> focus;
    std::map<TextBox, BoxSelection> selection;
};

// The editor's import, except for the paths in failAfterFirst: those bring one event into the
// working copy and then fail, as a file damaged part of the way would.
struct FailingImport {
    std::set<QString> failAfterFirst;
    int calls = 0;
    ImportResult operator()(const QString& path, const EventRecord& defaults, QDate today,
                            RecordFile& into, DialogService& dialogs,
                            const std::function<void(const QString&)>& setCaption);
};

// Access to the working copy that fails where the test says: a read fails as a damaged disk
// would (EIO), a write as a full one (ENOSPC). Everything else reaches the file itself.
class FailingCopyAccess final : public WorkingCopyAccess {
public:
    // Asked before each access with whether it writes and the first record it touches.
    std::function<bool(bool write, qint64 record)> fails;

    std::optional<QByteArray> Read(RecordFile& copy, qint64 record, QString& error) override;
    bool Write(RecordFile& copy, qint64 record, QByteArrayView bytes, QString& error) override;
    bool ReadRun(RecordFile& copy, qint64 first, char* data, qint64 records,
                 QString& error) override;
    bool WriteRun(RecordFile& copy, qint64 first, const char* data, qint64 records,
                  QString& error) override;

private:
    bool Fails(bool write, qint64 record, QString& error) const;
};
