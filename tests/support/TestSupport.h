#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// Runs work on a thread of its own and waits up to ms milliseconds for it to end. A work still
// running then (blocked in opening a pipe, say) is let go by release() before it is joined.
// True when it ended in time.
bool EndsWithin(int ms, const std::function<void()>& work, const std::function<void()>& release);

// Puts the times of the file at path (of a link itself, not its target) seconds back, as a file
// looks that long after a run last wrote it; true when they could be set.
bool AgeFile(const QString& path, int seconds = 120);

// Lets a reader blocked in opening the pipe at path go on: opens it for writing, and closes it.
void ReleasePipeReader(const QString& path);

// Base fixture: every test gets its own folders for settings, data, the runtime lock and
// scratch files, so no test sees another's files.
class IsolatedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the test's own folder.
    QString PathOf(const QString& name) const;
    QString WriteFile(const QString& name, const QByteArray& bytes) const;
    static QByteArray ReadFile(const QString& path);
    QString TempFolderPath() const { return PathOf(QStringLiteral("temp/")); }

    QTemporaryDir dir_;
};
