#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QString FuzzFolder() {
    static QTemporaryDir* folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        auto* dir = new QTemporaryDir(base + QStringLiteral("/tamsel-fuzz-XXXXXX"));
        FUZZ_CHECK(dir->isValid());
        // Scratch files of the scan go here too, never into the user's TEMP.
        qputenv("TEMP", QFile::encodeName(dir->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->path()));
        // The scan keeps its events' identities in the state folder: not the user's.
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir->path()));
        return dir;
    }();
    return folder->path() + '/';
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Old contents are dropped on opening, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}
