/*
 * Turns what the user picks in the Options and Setup dialogs into setting values. The request and
 * message builders only fill in structs; AutoLoadCommand and TimeOutCommand hand them to the
 * DialogService and change the caller's variables by reference, so writing to the store is left to
 * the caller. Numbers are rounded first and limited to the range of the setting afterwards, so a
 * value just past an edge is judged by its rounded form.
 */
#include "Options.h"

#include "NumberReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// NaN compares false with both limits and would reach the cast, which is undefined for it, so it
// is sorted out first. For qint16, 40000.0 gives 32767 and 2.5 gives 2.
template <typename T> T RoundedWithin(double twips) {
    if (std::isnan(twips))
        return 0;
    const double rounded = RoundHalfEven(twips);
    if (rounded <= std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    if (rounded >= std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
}

} // namespace

InputBoxRequest TimeOutRequest(qint16 currentTimeOut) {
    InputBoxRequest request;
    request.prompt = QStringLiteral("Enter TimeOut in seconds.  Cancel for no Exit TimeOut.");
    request.title = QStringLiteral("Exit TimeOut");
    request.defaultAnswer = QString::number(currentTimeOut);
    request.helpTopic = kTimeOutHelpTopic;
    return request;
}

MessageBoxRequest InvalidTimeOutMessage() {
    MessageBoxRequest request;
    request.text = QStringLiteral("Invalid value for TimeOut");
    request.buttons = MsgButtons::Ok;
    request.icon = MsgIcon::Critical;
    return request;
}

MessageBoxRequest RemoveAutoLoadQuestion() {
    MessageBoxRequest request;
    request.text = QStringLiteral("Remove current AutoLoad file?");
    request.buttons = MsgButtons::YesNo;
    request.icon = MsgIcon::Question;
    return request;
}

std::optional<qint16> TimeOutFromAnswer(QStringView answer) {
    // Rounding comes before the range test: "32767.5" becomes 32768 and is refused, while "-5" is
    // in range and ends as 0.
    const double number = RoundHalfEven(LeadingNumber(answer));
    // Written so that a NaN or an infinity is out of range as well.
    if (!(number >= std::numeric_limits<qint16>::min() &&
          number <= std::numeric_limits<qint16>::max()))
        return std::nullopt;
    return number < 0 ? qint16(0) : static_cast<qint16>(number);
}

qint16 TwipsPosition(double twips) {
    return RoundedWithin<qint16>(twips);
}

qint32 TwipsSize(double twips) {
    return RoundedWithin<qint32>(twips);
}

void AutoLoadCommand(DialogService& dialogs, const FileDialogRequest& dialog, QString& autoLoad,
                     bool& checked) {
    const FileDialogResult chosen = dialogs.FileDialog(dialog);
    if (chosen.outcome == DialogOutcome::Chosen) {
        autoLoad = chosen.path;
        checked = true;
        return;
    }
    // An outcome that is neither Chosen nor Cancelled changes nothing and asks nothing.
    if (chosen.outcome != DialogOutcome::Cancelled || autoLoad.isEmpty())
        return;
    if (dialogs.Message(RemoveAutoLoadQuestion()) == MsgAnswer::Yes) {
        autoLoad.clear();
        checked = false;
    } else {
        // Set even if it was off, so the check mark agrees with the path that is kept.
        checked = true;
    }
}

void TimeOutCommand(DialogService& dialogs, qint16& timeOut) {
    const auto answer = TimeOutFromAnswer(dialogs.Input(TimeOutRequest(timeOut)));
    if (!answer) {
        dialogs.Message(InvalidTimeOutMessage());
        return;
    }
    timeOut = *answer;
}

FontDialogRequest MessageFontRequest(const QString& name, double size) {
    FontDialogRequest request;
    request.name = name;
    request.size = size;
    request.smallest = kMinFontSize;
    request.largest = kMaxFontSize;
    return request;
}

qint16 FontSizeSetting(double size) {
    // These are the limits of the 16-bit setting, not the 7..20 offered by the dialog: 25.0 comes
    // back as 25.
    return static_cast<qint16>(std::clamp(RoundHalfEven(size), 0.0, 32767.0));
}
