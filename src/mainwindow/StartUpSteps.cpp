/*
 * Claims the place of the only running copy, reads the protection and picks the file to load, each
 * step handing its result to the caller.
 */
#include "StartUpSteps.h"

#include "DialogService.h"
#include "Protection.h"
#include "SingleInstance.h"

bool ClaimOnlyCopy(std::unique_ptr<SingleInstance>& instance, const QString& title,
                   DialogService& dialogs) {
    // The object goes into the caller's pointer even when another copy is first, so the caller
    // owns it either way.
    instance = std::make_unique<SingleInstance>(title);
    if (instance->IsFirst())
        return true;
    dialogs.SetPointer(Pointer::Normal);
    dialogs.Message({title + QStringLiteral(" is already loaded."), MsgButtons::Ok,
                     MsgIcon::Exclamation, title, 0});
    return false;
}

bool ReadProtection(Protection& protection) {
    protection.file.ReadProtectionFile(protection.password);
    return protection.password.IsSet();
}

StartUpLoad ChooseStartUpLoad(const QString& commandLine, bool locked, const QString& autoLoad) {
    if (!commandLine.isEmpty() && !locked)
        return {StartUpLoad::Source::CommandLine, commandLine};
    if (!autoLoad.isEmpty())
        return {StartUpLoad::Source::AutoLoad, autoLoad};
    return {};
}
