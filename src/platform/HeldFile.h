#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

// Which file an open file is, whatever its name: its device and inode.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> IdOfOpenFile(QFileDevice& file);

// Puts this run's advisory lock on an open file, so another run can tell that the file is held
// by a live run (the lock goes when the run ends, however it ends). false when another holds it.
bool LockForThisRun(QFileDevice& file);

// A file of this user's that this run holds locked for as long as the object lives.
class HeldFile {
public:
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // A new file at path (never an existing one, never through a link), mode 0600, locked.
    static std::unique_ptr<HeldFile> Create(const QString& path, QString* error = nullptr);
    // An existing regular file of this user's at path, not a link, that no live run holds:
    // locked now, for reading and writing. null when it is anything else.
    static std::unique_ptr<HeldFile> TakeOver(const QString& path);

    const QString& Path() const { return path_; }
    QFile& File() { return file_; }
    FileId Id() const { return id_; }
    qint64 Size() const;
    QDateTime LastModified() const;
    // The permission bits (0600 for a file of Create's); -1 when they cannot be read.
    int Permissions() const;

    // The whole content when it is at most limit bytes long.
    std::optional<QByteArray> ReadAll(qint64 limit);
    // Replaces the whole content in place (the lock stays on the same file).
    bool Rewrite(QByteArrayView content, QString* error = nullptr);
    // Removes the file's name; the lock goes with the object.
    void Remove();

private:
    HeldFile(QString path, int fd);

    QString path_;
    QFile file_;
    FileId id_;
};
