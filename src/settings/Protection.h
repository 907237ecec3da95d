#pragma once

#include "DialogService.h"
#include "FileReplacement.h"
#include "HelpTopics.h"

#include <QByteArray>
#include <QString>

// The password lock on the main window's file commands, apart from the windows that show it.
//
// A password is hashed over the UTF-8 bytes of its characters with Argon2id (libsodium's
// crypto_pwhash_str, a new random salt each time); the protection file's line is that string.

// Passwords are 0 to 20 characters.
inline constexpr int kMaxPasswordLength = 20;
// A line of at most this many characters is the older form: the password itself.
inline constexpr int kOlderFormLength = 20;

inline constexpr int kProtectionRefusedHelpTopic = HelpTopics::ProtectionRefused;

// The protection state of the run: empty means no password and no lock. Otherwise the hash line
// of the protection file. The password itself is never kept once it has been hashed.
class StoredPassword {
public:
    bool IsSet() const { return !line_.isEmpty(); }
    const QByteArray& Line() const { return line_; }

    // Takes the hash of password with a new salt. false when hashing fails: the state stays.
    // The password's bytes are wiped.
    bool SetFrom(QString& password, QString* error = nullptr);
    // Whether password is the one set; the password's bytes are wiped.
    bool Matches(QString& password) const;
    void Clear() { line_.clear(); }

    // The first line of a protection file, CR LF taken off. An older-form line is hashed at once
    // and the clear text wiped; only if hashing fails is it kept as it stands, so the lock holds.
    // false then.
    bool TakeFileLine(QByteArray line, QString* error = nullptr);

private:
    QByteArray line_;
};

// The protection file: a hidden name in the per-user data folder.
QString ProtectionFilePath();

// Reads the protection file at start-up and keeps the lock from run to run. Whatever it cannot
// do that would leave the next run without the lock it shows once, with the exclamation icon.
class ProtectionFile {
public:
    ProtectionFile(QString path, DialogService& dialogs, FileWriter& writer = FileWriter::System())
        : path_(std::move(path)), dialogs_(dialogs), writer_(writer) {}

    const QString& Path() const { return path_; }

    // Fills password from the file. A file that is absent, empty or unreadable leaves it empty.
    // A file of the older form is rewritten in the hashed form at once, so the clear text does
    // not wait on disk for the next save.
    void ReadProtectionFile(StoredPassword& password);

    // Writes the state: no password deletes the file; a password replaces its content in one
    // step (a failure leaves the old file in force). The file is read-only while it exists.
    // false when the file could not be brought to the state.
    bool WriteProtectionFile(const StoredPassword& password);

    // A hash that failed while setting a password.
    void ReportFailure(const QString& error);
    void ReportFailure(const MessageBoxRequest& request);

private:
    QString path_;
    DialogService& dialogs_;
    FileWriter& writer_;
    bool failureShown_ = false;
};

// The run's protection: its state and the file that carries it from run to run.
struct Protection {
    StoredPassword password;
    ProtectionFile file;
};

// Shown when the lock will not reach the next run.
MessageBoxRequest ProtectionFailureMessage(const QString& error);
// Options > Protection... while the editor is open.
MessageBoxRequest ProtectionRefusedMessage();
// The dialog's messages.
MessageBoxRequest EntriesDoNotMatchMessage();
MessageBoxRequest WrongPasswordMessage();
