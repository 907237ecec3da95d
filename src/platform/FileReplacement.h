#pragma once

#include "FileIo.h"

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
    // Writes length bytes of inFd from offset on to fd. Here by reads and Write, so a writer
    // that makes Write fail makes this fail too; the system's copies inside the kernel.
    virtual int Copy(int fd, int inFd, qint64 offset, qint64 length);
    virtual int Sync(int fd);
    // Asks the system to begin putting length bytes of fd from offset on the disk, without
    // waiting for it: the Sync at the end then finds most of them there already.
    virtual void StartSync(int fd, qint64 offset, qint64 length);
    // Renames from to to in one step; without replace, an existing to is left alone (EEXIST).
    virtual int Rename(const QByteArray& from, const QByteArray& to, bool replace);
    // Swaps the two names in one step; EINVAL where the file system cannot.
    virtual int Exchange(const QByteArray& from, const QByteArray& to);

    static FileWriter& System();
};

// A whole new content for a file, written beside it and put in its place in one step, so the
// file holds either its old content or the new one at every moment, never neither.
//
// The new content goes to an unnamed file of the target's folder where the file system has them
// (O_TMPFILE), which gets a name only at Commit, so a run that is killed leaves nothing behind.
// Elsewhere it is a named file (the file's name, a random part and ".TMP"), created exclusively
// without following links and locked while it is written; such files that no run holds locked
// any more are the remains of a killed run and are removed by the next Begin for that target.
// Either gets the permission bits and, where the process may, the owner of the file it replaces.
// From Begin to Commit the file is locked against other runs of the program through the one
// descriptor that reading it should use too (ReadDescriptor), and Commit refuses to replace a
// file that someone else has changed meanwhile; a change made in the last moment, between that
// check and the rename, is found afterwards and its content kept beside the target. A symbolic
// link is followed to the file it names, which is replaced where it lives, so the link stays a
// link; with Links::Replace (for the program's own state files) the link itself is replaced by
// the new file and its target is never touched. Anything not committed is removed again.
//
// Failures of its own are whole sentences that name the file and end in a full stop; the
// system's texts (errno) are passed on bare, for the caller to say what it was doing.
class FileReplacement {
public:
    enum class Target {
        MustExist, // an existing file is rewritten
        MayBeNew,  // an existing file is replaced, or a new one made
        MustBeNew, // only a new file is made; an existing one is never touched
    };

    enum class Links {
        Follow,  // a link's target is replaced, the link stays
        Replace, // the link itself gives way to the new file; nothing is read or locked through it
    };

    explicit FileReplacement(FileWriter& writer = FileWriter::System()) : writer_(writer) {}
    // For the Begins that follow; Follow unless set.
    void SetLinks(Links links) { links_ = links; }
    ~FileReplacement() { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Locks the file at path (when it exists) and creates its new content's file beside it.
    bool Begin(const QString& path, Target target, QString* error = nullptr);
    bool Write(QByteArrayView bytes, QString* error = nullptr);
    // Writes length bytes of the file open at inFd, from offset on, after what was written.
    bool CopyFrom(int inFd, qint64 offset, qint64 length, QString* error = nullptr);
    // Puts everything written on the disk and the new file in the old one's place.
    bool Commit(QString* error = nullptr);
    // Drops the new content: its file is removed and the lock released.
    void Abandon();

    // The file being replaced (a link's target); the name as given when it could not be read.
    QString TargetPath() const;
    // Whether a file stood at the target when Begin ran.
    bool TargetExisted() const { return existed_; }
    // With Links::Replace: whether what stood at the target was a symbolic link.
    bool TargetWasLink() const { return link_; }
    // Whether this user may write the file that stood at the target (true for a new one). A file
    // without write bits is read-only for root too, as it is for the load.
    bool TargetWritable() const { return writable_; }
    // The locked descriptor of the file being replaced, open for reading from Begin to Commit;
    // -1 when it was not there or can only be written. Reads through it see the very file that
    // the lock and the check before the rename refer to, wherever a link is pointed meanwhile.
    int ReadDescriptor() const { return readable_ ? lockFd_ : -1; }
    // From Begin to Commit: the file that stood at the target, as Begin found it through the
    // locked descriptor; nullopt when there was none.
    std::optional<FileIdentity> TargetIdentity() const;
    // After a Commit that went through: the new file in the target's place.
    const std::optional<FileIdentity>& CommittedIdentity() const { return committed_; }
    // The new content's file while it has a name; empty otherwise (also while it is unnamed).
    QString TemporaryPath() const;
    // Whether the last Begin or Commit failed only because another run held the file or it was
    // changed since Begin, the file left as it is: the same replacement begun again later may
    // go through.
    bool Contended() const { return contended_; }
    // Takes every write bit off the new file, so it is read-only from the moment it is in place.
    bool MakeReadOnly(QString* error = nullptr);

private:
    bool Fail(int errorNumber, QString* error);
    bool Fail(const QString& text, QString* error);
    bool WriteBuffer(QString* error);
    void Written(qint64 length);
    bool CreateNamed(mode_t mode, QString* error);
    bool LinkUnnamed(QString* error);
    bool ChangedAfterRename(QString* error);
    bool ChangedAfterExchange(QString* error);
    QString KeptText(const QString& kept, int failure) const;
    void Release();

    FileWriter& writer_;
    Links links_ = Links::Follow;
    QByteArray target_; // as the system names it: exactly the bytes given, links followed
    QByteArray temp_;
    int tempFd_ = -1;
    int lockFd_ = -1;
    bool unnamed_ = false; // tempFd_ is an O_TMPFILE file that temp_ does not name yet
    bool existed_ = false;
    bool link_ = false; // a link stands at the target, to be replaced (Links::Replace)
    bool readable_ = false;
    bool writable_ = true;
    bool contended_ = false;
    // What the target was at Begin, where it existed, to tell whether it changed before Commit.
    FileIdentity begun_;
    std::optional<FileIdentity> committed_;
    QByteArray buffer_;
    qint64 written_ = 0; // bytes of the new file written so far
    qint64 syncing_ = 0; // of which the disk's write has been begun
};

// Whether a failure's text is a sentence of the replacement's own, which names the file.
bool NamesTheFile(const QString& error);
// The message for a failed replacement: a sentence of its own as it is, the system's text with
// what was being done (" while saving " and the file).
QString ReplacementFailureText(const QString& error, const QString& whileDoing);
