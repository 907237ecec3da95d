#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <sys/types.h>

// The system calls through which a replacement puts its bytes on the disk. The program uses the
// system's own; a caller may hand in another, so a test can make any of them fail.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Each returns 0, or the errno value of the failure.
    virtual int Write(int fd, const char* data, qint64 length);
    virtual int Sync(int fd);
    // Renames from to to in one step; without replace, an existing to is left alone (EEXIST).
    virtual int Rename(const QByteArray& from, const QByteArray& to, bool replace);

    static FileWriter& System();
};

// A whole new content for a file, written beside it and put in its place in one step, so the
// file holds either its old content or the new one at every moment, never neither.
//
// The new file gets a name of its own (the file's name, a random part and ".TMP"), is created
// exclusively without following links, with the permission bits and, where the process may, the
// owner of the file it replaces. From Begin to Commit the file is locked against other runs of
// the program, and Commit refuses to replace a file that someone else has changed meanwhile.
// A symbolic link is followed to the file it names, which is replaced where it lives, so the
// link stays a link. Anything not committed is removed again.
class FileReplacement {
public:
    enum class Target {
        MustExist, // an existing file is rewritten
        MayBeNew,  // an existing file is replaced, or a new one made
        MustBeNew, // only a new file is made; an existing one is never touched
    };

    explicit FileReplacement(FileWriter& writer = FileWriter::System()) : writer_(writer) {}
    ~FileReplacement() { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Locks the file at path (when it exists) and creates its new content's file beside it.
    bool Begin(const QString& path, Target target, QString* error = nullptr);
    bool Write(QByteArrayView bytes, QString* error = nullptr);
    // Puts everything written on the disk and the new file in the old one's place.
    bool Commit(QString* error = nullptr);
    // Drops the new content: its file is removed and the lock released.
    void Abandon();

    // The file being replaced (a link's target); the name as given when it could not be read.
    QString TargetPath() const;
    // Whether a file stood at the target when Begin ran.
    bool TargetExisted() const { return existed_; }
    // The new content's file while it exists; empty otherwise.
    QString TemporaryPath() const;

private:
    bool Fail(int errorNumber, QString* error);
    bool Fail(const QString& text, QString* error);
    bool WriteBuffer(QString* error);
    void Release();

    FileWriter& writer_;
    QByteArray target_; // as the system names it: exactly the bytes given, links followed
    QByteArray temp_;
    int tempFd_ = -1;
    int lockFd_ = -1;
    bool existed_ = false;
    // What the target was at Begin, to tell whether it changed before Commit.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t size_ = 0;
    qint64 modifiedNs_ = 0;
    qint64 changedNs_ = 0;
    QByteArray buffer_;
};
