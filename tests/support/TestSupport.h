#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
