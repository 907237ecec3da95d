#pragma once

#include "EditorCore.h"

#include <QString>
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
    int FocusedBox() const override { return focus; }
    void FocusBox(int box) override { focus = box; }
    BoxSelection Selection(int box) const override { return selection[box]; }
    void Select(int box, int start, int length) override { selection[box] = {start, length}; }

    EditorFields fields;
    qint32 position = 0, maximumPosition = 0;
    QString counter, warnLabel, status, caption;
    bool deleteAndFind = false, backDatedEnabled = true, cleanUpEnabled = true;
    RecentFiles recent;
    int recentCount = 0;
    int focus = -1;
    BoxSelection selection[2];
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
