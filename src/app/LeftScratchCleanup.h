#pragma once

#include <QString>

// At each start of the window program and of the tool: the scratch files that runs ended by a
// kill left in the temporary folder are removed (RemoveLeftScratchFiles), all but those that a
// recovery note in recoveryFolder still names. The number removed.
int RemoveScratchOfKilledRuns(const QString& tempFolder, const QString& recoveryFolder);
