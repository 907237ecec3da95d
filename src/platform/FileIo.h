#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QtGlobal>
#include <optional>

struct stat;

// The operating system's file services, each a small call that reports failure by its result
// and, where asked, the system's own text for it.

// What a file was when it was read: which file it is (device and inode), its size, and its
// modification and change times to the nanosecond. A change in place moves the times, and a
// replacement by rename or a new file at the name gives another inode, so two identities of one
// path differ when the file was changed between them. Taken through an open descriptor, it
// describes the very file that descriptor reads.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity that st, a status of the file, gives.
FileIdentity IdentityOfStatus(const struct stat& st);
// nullopt when the descriptor is not open.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);
std::optional<FileIdentity> IdentityOfOpenFile(QFileDevice& file);

// The regular file at path as it stands, read through one descriptor: which file it is and the
// SHA-256 of its bytes. nullopt when it cannot be opened or read, or changed while it was read.
struct FileContent {
    FileIdentity identity;
    QByteArray digest;
};
std::optional<FileContent> ContentOfFile(const QString& path);

// Creates a new, empty file named prefix + 1 to 4 upper-case hex digits + ".TMP" in folder,
// never reusing an existing name, and returns its full path. When every name is taken the error
// says so, and where.
std::optional<QString> CreateUniqueTempFile(const QString& folder, const QString& prefix,
                                            QString* error = nullptr);

// What stands at a path, links followed.
enum class PathKind { Missing, RegularFile, Other };
PathKind KindOfPath(const QString& path);

// Opens path for reading only when it is a regular file (or a link to one), without waiting:
// a pipe or a device in its place would block the program for good. False when it is not there,
// cannot be opened or is something else; file is then left closed.
bool OpenRegularFileForReading(QFile& file, const QString& path);

// True when both paths name one and the same file (device and inode, links followed), however
// they are spelled; false when either is not there.
bool SameFile(const QString& a, const QString& b);

bool FileExists(const QString& path);
// -1 when the file is not there.
qint64 FileLength(const QString& path);
// Last-modified date and time to the second, as text; empty when the file is not there.
QString FileStamp(const QString& path);
bool RemoveFile(const QString& path, QString* error = nullptr);
// Renames from over to in one step: to holds either its old content or from's, never neither.
bool RenameReplacing(const QString& from, const QString& to, QString* error = nullptr);
// Writes the file's buffers and asks the system to put its content on the disk.
bool FlushToDisk(QFileDevice& file, QString* error = nullptr);
// Puts a folder's entries on the disk, so that a rename in it survives a power cut.
bool FlushFolderToDisk(const QString& folder);
// The file a path names in the end: the target of a symbolic link (followed to its end), or the
// path itself.
QString FinalTarget(const QString& path);
// Read or write exactly length bytes at offset of an open file, past its buffer and without
// moving its position: for many scattered records of one file. Flush the file's buffer before,
// and drop what it read ahead after (a seek to its end does).
bool ReadAt(QFileDevice& file, qint64 offset, char* data, qint64 length, QString* error = nullptr);
bool WriteAt(QFileDevice& file, qint64 offset, const char* data, qint64 length,
             QString* error = nullptr);
// Writes count pieces of length bytes each, gathered from where pieces point, one after another
// at offset, in as few calls as the system allows: records scattered in memory cost no copy.
bool WritePiecesAt(QFileDevice& file, qint64 offset, const char* const* pieces, qint64 count,
                   qint64 length, QString* error = nullptr);
// Writes all of bytes to device. A write that takes only a part (a pipe whose reader has gone, a
// disk that fills up) is followed by one for the rest, which then fails with the device's own
// reason (the partial write leaves none); false when any write fails.
bool WriteWhole(QIODevice& device, QByteArrayView bytes);

// Read-only: no write bits (0444). Normal: 0644.
bool SetReadOnly(const QString& path, bool readOnly);
bool IsReadOnly(const QString& path);
