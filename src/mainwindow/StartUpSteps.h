#pragma once

#include <QString>
#include <memory>

class DialogService;
class SingleInstance;
struct Protection;

// The start-up steps that need no window.

// Takes the run's place as the only copy of the program into instance. false: another copy
// runs, and the user has been told so.
bool ClaimOnlyCopy(std::unique_ptr<SingleInstance>& instance, const QString& title,
                   DialogService& dialogs);

// Reads the protection file into the protection state; true when a password locks the run.
bool ReadProtection(Protection& protection);

// What start-up loads: the file named on the command line, unless the protection locks the file
// commands; otherwise the AutoLoad file; otherwise nothing.
struct StartUpLoad {
    enum class Source { None, CommandLine, AutoLoad };
    Source source = Source::None;
    QString path;
};
StartUpLoad ChooseStartUpLoad(const QString& commandLine, bool locked, const QString& autoLoad);
