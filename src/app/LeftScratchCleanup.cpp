#include "LeftScratchCleanup.h"

#include "EditorRecovery.h"
#include "LeftScratch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

int RemoveScratchOfKilledRuns(const QString& tempFolder, const QString& recoveryFolder) {
    // Both ways of naming a file count: as the note has it, and as the folder's listing does.
    QSet<QString> needed;
    for (const QString& records : RecordsNamedByNotes(recoveryFolder)) {
        needed.insert(records);
        needed.insert(QFileInfo(records).canonicalFilePath());
    }
    return RemoveLeftScratchFiles(tempFolder, [&](const QString& path, FileId) {
        return needed.contains(path) || needed.contains(QDir::cleanPath(path)) ||
               needed.contains(QFileInfo(path).canonicalFilePath());
    });
}
