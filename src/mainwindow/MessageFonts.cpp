/*
 * Sets the faces of the banner and the message box, from the settings at start-up and from the
 * font dialog later. Both paths leave the name of the face in use in the settings.
 */
#include "MessageFonts.h"

#include "AppSettings.h"
#include "Desktop.h"
#include "DialogService.h"
#include "Options.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

void SetFamily(QWidget* widget, const QString& family) {
    // Works on a copy of the widget's font, so its size and style stay.
    QFont font = widget->font();
    font.setFamily(family);
    widget->setFont(font);
}

} // namespace

void ApplyStoredFonts(AppSettingsValues& settings, QLabel* banner, QPlainTextEdit* message) {
    if (!settings.FontName.isEmpty() && QFontDatabase::hasFamily(settings.FontName))
        SetFamily(banner, settings.FontName);
    else
        settings.FontName = banner->font().family();
    QFont text = message->font();
    text.setFamily(settings.FontName);
    // A size outside the range leaves the message box at its present size; the setting itself is
    // not corrected here.
    if (settings.FontSize >= kMinFontSize && settings.FontSize <= kMaxFontSize)
        text.setPointSize(settings.FontSize);
    message->setFont(text);
}

void ChooseFont(DialogService& dialogs, Beeper& beeper, AppSettingsValues& settings, QLabel* banner,
                QPlainTextEdit* message) {
    const FontDialogResult chosen = dialogs.FontDialog(
        MessageFontRequest(message->font().family(), message->font().pointSizeF()));
    if (chosen.outcome == DialogOutcome::Cancelled)
        return;
    if (chosen.outcome == DialogOutcome::Failed) {
        beeper.Beep();
        dialogs.Message({chosen.error, MsgButtons::Ok, MsgIcon::Exclamation, {}, 0});
        return;
    }
    QFont text = message->font();
    text.setFamily(chosen.name);
    text.setPointSizeF(chosen.size);
    message->setFont(text);
    settings.FontName = chosen.name;
    settings.FontSize = FontSizeSetting(chosen.size);
    SetFamily(banner, chosen.name);
}
