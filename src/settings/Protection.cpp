/*
 * Keeps the password lock as one line of text in memory and carries it between runs in a one-line
 * file. StoredPassword turns a password into an Argon2id string and checks later entries against
 * it; ProtectionFile reads the line at start-up, passes it to TakeFileLine, and later writes
 * Line() back or removes the file when no password is set. The length of the line alone decides
 * its form: up to kOlderFormLength it is clear text, above that a hash. SetFrom and Matches empty
 * the string they are given, so a caller must not use it afterwards.
 */
#include "Protection.h"

#include "CodePage.h"
#include "FileIo.h"
#include "FileReplacement.h"
#include "HiddenTexts.h"
#include "UserFolders.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sodium.h>

namespace {

// Longer first lines are no hash of ours; reading stops there.
constexpr qint64 kMaxLineLength = 1024;

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Zeroing has to come before clear(), which gives up the buffer. sodium_memzero is not optimised
// away as a plain fill might be. The size counts QChars of two bytes, so 8 characters make 16
// bytes.
void Wipe(QString& text) {
    if (!text.isEmpty())
        sodium_memzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void Wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

// sodium_memcmp takes one length for both buffers, so the sizes must be found equal before it
// runs.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() &&
           sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// Empties password before anything can fail, so it is gone on success and failure alike. The
// result is far longer than kOlderFormLength, which keeps it from being taken for the older form
// when it is read back.
std::optional<QByteArray> Hash(QString& password, QString* error) {
    QByteArray utf8 = password.toUtf8();
    Wipe(password);
    // sodium_init returns 1 when the library is already started, so calling it each time is fine
    // and only a negative result is an error.
    if (sodium_init() < 0) {
        Wipe(utf8);
        SetError(error, QStringLiteral("The password library could not be started."));
        return std::nullopt;
    }
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str_alg(
        out, utf8.constData(), static_cast<size_t>(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
        crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    Wipe(utf8);
    if (rc != 0) {
        SetError(error, QStringLiteral("The password could not be hashed (out of memory)."));
        return std::nullopt;
    }
    // The library ends the string with a zero, so only the text up to there is copied, not the
    // rest of the buffer.
    return QByteArray(out);
}

} // namespace

bool StoredPassword::SetFrom(QString& password, QString* error) {
    std::optional<QByteArray> hash = Hash(password, error);
    if (!hash)
        return false;
    // Assigned only after the hash succeeded; a failure leaves an earlier password in force.
    line_ = *hash;
    return true;
}

bool StoredPassword::Matches(QString& password) const {
    if (line_.size() <= kOlderFormLength) {
        // Kept only when the older form could not be hashed.
        QByteArray ansi = ToAnsi(password);
        Wipe(password);
        const bool equal = ConstantTimeEqual(ansi, line_);
        Wipe(ansi);
        return equal;
    }
    QByteArray utf8 = password.toUtf8();
    Wipe(password);
    bool match = false;
    // A line from the file can be longer than the library's string buffer. One that does not fit
    // with its closing zero counts as no match.
    if (sodium_init() >= 0 && line_.size() < crypto_pwhash_STRBYTES)
        match = crypto_pwhash_str_verify(line_.constData(), utf8.constData(),
                                         static_cast<unsigned long long>(utf8.size())) == 0;
    Wipe(utf8);
    return match;
}

bool StoredPassword::TakeFileLine(QByteArray line, QString* error) {
    // The content is not checked here: a longer line that is no valid hash is still taken as a set
    // password, and Matches then refuses every entry.
    if (line.size() > kOlderFormLength) {
        line_ = line;
        return true;
    }
    QString password = FromAnsi(line);
    Wipe(line);
    std::optional<QByteArray> hash = Hash(password, error);
    if (hash) {
        line_ = *hash;
        return true;
    }
    // The lock must hold; the older form is what the file says.
    line_ = ToAnsi(password);
    return false;
}

QString ProtectionFilePath() {
    // The two parts are joined as they are, so the separator has to come from one of them.
    return UserDataFolder(AppTitle()) + FromAnsi(Texts().ProtectionFile);
}

void ProtectionFile::ReadProtectionFile(StoredPassword& password) {
    // Cleared first, so that the early returns below leave no password set.
    password.Clear();
    QFile file;
    // A pipe, a folder or a dangling link there is no protection file, and must not stop the start.
    if (!OpenRegularFileForReading(file, path_))
        return;
    QByteArray line = file.readLine(kMaxLineLength);
    file.close();
    if (line.isEmpty())
        return;
    // The line end must go before the length is tested: a 20-character password with CR LF is 22
    // bytes and would pass for a hash.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const bool olderForm = line.size() <= kOlderFormLength;
    QString error;
    if (!password.TakeFileLine(line, &error)) {
        ReportFailure(error);
        return;
    }
    // A file already in the hashed form is not touched. The result can be ignored because
    // WriteProtectionFile reports its own failure.
    if (olderForm)
        WriteProtectionFile(password);
}

bool ProtectionFile::WriteProtectionFile(const StoredPassword& password) {
    QString error;
    if (!password.IsSet()) {
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well;
        // a link is removed even when it leads nowhere or to a folder.
        const QFileInfo info(path_);
        // A folder there cannot be opened, so it locks nothing and is the user's to keep.
        if ((!info.exists() || info.isDir()) && !info.isSymLink())
            return true;
        if (RemoveFile(path_, &error))
            return true;
        // A file left behind would lock the next run.
        MessageBoxRequest request = ProtectionFailureMessage(error);
        // Only the icon of the general message is kept. Its text warns of a password not in force,
        // while a file left behind does the opposite.
        request.text = path_ + QStringLiteral(" could not be removed (") + error +
                       QStringLiteral("), so the next start of ") + AppTitle() +
                       QStringLiteral(" may still ask for the old password.");
        ReportFailure(request);
        return false;
    }
    // Beside the file and renamed over it, read-only before the rename: the file is never absent
    // or writable while a password is set, and a failure leaves the old one in force.
    FileReplacement replacement(writer_);
    // The chain stops at the first failing step, so Commit is reached only when the whole line is
    // written and read-only.
    if (replacement.Begin(path_, FileReplacement::Target::MayBeNew, &error) &&
        replacement.Write(password.Line() + "\r\n", &error) && replacement.MakeReadOnly(&error) &&
        replacement.Commit(&error))
        return true;
    ReportFailure(NamesTheFile(error) ? error : path_ + QStringLiteral(": ") + error);
    return false;
}

void ProtectionFile::ReportFailure(const QString& error) {
    ReportFailure(ProtectionFailureMessage(error));
}

// The text overload ends here too, so one flag covers both: after the first message later failures
// are silent, and callers learn of them only from the return value of WriteProtectionFile.
void ProtectionFile::ReportFailure(const MessageBoxRequest& request) {
    if (failureShown_)
        return;
    failureShown_ = true;
    dialogs_.Message(request);
}

MessageBoxRequest ProtectionFailureMessage(const QString& error) {
    MessageBoxRequest request;
    request.text = QStringLiteral("The password lock could not be stored: ") + error +
                   QStringLiteral("\r\nThe password may not be in force the next time ") +
                   AppTitle() + QStringLiteral(" starts.");
    request.icon = MsgIcon::Exclamation;
    return request;
}

MessageBoxRequest ProtectionRefusedMessage() {
    MessageBoxRequest request;
    request.text = QStringLiteral("Protection cannot be invoked when the ") + AppTitle() +
                   QStringLiteral(" Editor is opened. Please close the ") + AppTitle() +
                   QStringLiteral(" Editor first. Press F1 for help.");
    request.icon = MsgIcon::Exclamation;
    request.title = AppTitle();
    request.helpTopic = kProtectionRefusedHelpTopic;
    return request;
}

MessageBoxRequest EntriesDoNotMatchMessage() {
    MessageBoxRequest request;
    request.text = QStringLiteral("Entries do not match");
    request.icon = MsgIcon::Exclamation;
    return request;
}

MessageBoxRequest WrongPasswordMessage() {
    MessageBoxRequest request;
    request.text = QStringLiteral("Wrong password.");
    request.icon = MsgIcon::Exclamation;
    return request;
}
