/*
 * Builds the requests for the event-file and range boxes and turns the answers into optionals, so
 * a caller tests one value for a cancel, a failure or an unusable answer. Nothing here keeps
 * state; the dialog service passed in does the asking.
 */
#include "FileRequests.h"

#include "HelpTopics.h"
#include "NumberReader.h"
#include "TextCuts.h"

QString EventFileFilter(const QString& appTitle) {
    // Label and pattern alternate between the bars, so each label needs its pattern directly after
    // it.
    return appTitle + QStringLiteral(" Files (*.tms)|*.tms|All Files (*.*)|*.*");
}

FileDialogRequest EventFileDialog(const QString& title, const QString& initialName,
                                  const QString& filter) {
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = title;
    request.initialName = initialName;
    request.filter = filter;
    request.defaultExtension = QStringLiteral("TMS");
    request.fileMustExist = true;
    request.pathMustExist = true;
    request.hideReadOnly = true;
    return request;
}

std::optional<FileDialogResult> ChooseFile(DialogService& dialogs,
                                           const FileDialogRequest& request) {
    FileDialogResult chosen = dialogs.FileDialog(request);
    if (chosen.outcome == DialogOutcome::Failed)
        dialogs.Message({chosen.error, MsgButtons::Ok, MsgIcon::Critical, {}, 0});
    if (chosen.outcome != DialogOutcome::Chosen)
        return std::nullopt;
    return chosen;
}

InputBoxRequest RangeRequest() {
    InputBoxRequest request;
    request.prompt = QStringLiteral("Enter number of days from today to scan for:\n"
                                    "Enter zero or click on Cancel to disable scanning.");
    request.title = QStringLiteral("Range");
    request.defaultAnswer = QStringLiteral("30");
    request.helpTopic = HelpTopics::Range;
    return request;
}

std::optional<QString> RangeDaysFromAnswer(QStringView answer) {
    // The text is kept as typed apart from its outer spaces: "14 days" passes on as "14 days", not
    // as 14.
    if (LeadingNumber(answer) > 0)
        return TrimSpaces(answer);
    return std::nullopt;
}
