#include "StateFile.h"

#include "FileIo.h"
#include "FileReplacement.h"
#include "FileTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long another run's lock is waited for, in steps.
constexpr int LockWaitSteps = 150;
constexpr int LockWaitStepMs = 20;

// Reads the whole of fd, at most StateFileMostBytes + 1 bytes; nullopt with errno on a failure.
std::optional<QByteArray> ReadAll(int fd, int* failure) {
    QByteArray bytes;
    QByteArray run(64 * 1024, Qt::Uninitialized);
    while (bytes.size() <= StateFileMostBytes) {
        const ssize_t n = ::read(fd, run.data(), static_cast<size_t>(run.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *failure = errno;
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(run.constData(), n);
    }
    return bytes;
}

// Why the bytes cannot be used, or empty when they can.
QString RefusalOf(const QByteArray& bytes, const StateCheck& valid) {
    if (bytes.size() > StateFileMostBytes)
        return QStringLiteral("it is too large to be one");
    if (!valid(bytes))
        return QStringLiteral("it is not one the program wrote");
    return {};
}

// Moves what stands at path aside, but only while it is still the one that was judged (st):
// returns the new name, or empty with the reason in *failure.
QString MoveAside(const QByteArray& path, const struct stat& judged, QString* failure) {
    struct stat now {};
    if (::lstat(path.constData(), &now) != 0 || now.st_dev != judged.st_dev ||
        now.st_ino != judged.st_ino) {
        *failure = QStringLiteral("it changed meanwhile");
        return {};
    }
    const QByteArray stem =
        path + ".bad-" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    int error = EEXIST;
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        const QByteArray aside = n == 1 ? stem : stem + '-' + QByteArray::number(n);
        error = FileWriter::System().Rename(path, aside, false);
        if (error == 0)
            return QFile::decodeName(aside);
    }
    *failure = SystemErrorText(error);
    return {};
}

QString NoticeOf(const QString& path, const QString& wrong, const QString& aside,
                 const QString& failure) {
    const QString head = path + QStringLiteral(" is no usable state (") + wrong + ')';
    if (aside.isEmpty())
        return head + QStringLiteral(" and could not be moved aside (") + failure +
               QStringLiteral("); it is passed over.");
    return head + QStringLiteral("; it was moved to ") + aside +
           QStringLiteral(" and the state starts anew.");
}

void AddLine(QString* notice, const QString& line) {
    if (!notice)
        return;
    if (!notice->isEmpty())
        *notice += '\n';
    *notice += line;
}

void MakeFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // Only a folder made here gets the private mode; a user's own choice for one stays.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// What a read found: the state, or whether something unusable stands in its place still.
struct Found {
    std::optional<QByteArray> bytes;
    bool inTheWay = false; // refused, and could not be moved aside
};

// Reads as ReadStateFile does, the line for *notice appended there.
Found Read(const QString& path, const StateCheck& valid, QString* notice) {
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int openError = errno;
    struct stat st {};
    QString wrong;
    if (fd < 0) {
        if (openError == ENOENT || openError == ENOTDIR)
            return {};
        if (::lstat(name.constData(), &st) != 0)
            return {}; // gone meanwhile, or the folder cannot be searched: nothing to move
        wrong = S_ISLNK(st.st_mode)
                    ? QStringLiteral("it is a symbolic link")
                    : QStringLiteral("it cannot be read: ") + SystemErrorText(openError);
    } else {
        std::optional<QByteArray> bytes;
        int failure = 0;
        if (::fstat(fd, &st) != 0)
            wrong = QStringLiteral("it cannot be read: ") + SystemErrorText(errno);
        else if (!S_ISREG(st.st_mode))
            wrong = QStringLiteral("it is not a regular file");
        else if (bytes = ReadAll(fd, &failure); !bytes)
            wrong = QStringLiteral("it cannot be read: ") + SystemErrorText(failure);
        else
            wrong = RefusalOf(*bytes, valid);
        ::close(fd);
        if (wrong.isEmpty())
            return {std::move(bytes), false};
    }
    QString failure;
    const QString aside = MoveAside(name, st, &failure);
    AddLine(notice, NoticeOf(path, wrong, aside, failure));
    return {std::nullopt, aside.isEmpty()};
}

bool Update(const QString& path, const StateCheck* valid, const StateChange& change,
            QString* notice, QString* error) {
    if (notice)
        notice->clear();
    MakeFolder(path);
    FileReplacement replacement;
    replacement.SetLinks(FileReplacement::Links::Replace);
    QString failure;
    bool passOver = false; // something unusable that could not be moved: replaced as it is
    for (int step = 0; step < LockWaitSteps; ++step) {
        if (step > 0)
            QThread::msleep(LockWaitStepMs);
        if (valid && !passOver && Read(path, *valid, notice).inTheWay)
            passOver = true;
        if (!replacement.Begin(path, FileReplacement::Target::MayBeNew, &failure)) {
            if (replacement.Contended())
                continue;
            break;
        }
        std::optional<QByteArray> old;
        if (valid && !passOver && replacement.TargetExisted()) {
            // Only what the lock's descriptor reads counts: the file may have been put in place
            // since the read above.
            int readError = 0;
            if (!replacement.TargetWasLink() && replacement.ReadDescriptor() >= 0)
                old = ReadAll(replacement.ReadDescriptor(), &readError);
            if (!old || !RefusalOf(*old, *valid).isEmpty()) {
                replacement.Abandon(); // moved aside by the next round's read
                continue;
            }
        }
        const std::optional<QByteArray> bytes = change(old);
        if (!bytes)
            return true;
        if (replacement.Write(*bytes, &failure) && replacement.Commit(&failure))
            return true;
        if (!replacement.Contended())
            break;
    }
    if (failure.isEmpty())
        failure = path + QStringLiteral(" kept changing while it was being replaced; it has been"
                                        " left as it is.");
    if (error)
        *error = ReplacementFailureText(failure, QStringLiteral(" while saving ") + path);
    return false;
}

} // namespace

std::optional<QByteArray> ReadStateFile(const QString& path, const StateCheck& valid,
                                        QString* notice) {
    if (notice)
        notice->clear();
    return Read(path, valid, notice).bytes;
}

bool WriteStateFile(const QString& path, QByteArrayView bytes, QString* error) {
    const QByteArray all = bytes.toByteArray();
    return Update(
        path, nullptr, [&](const std::optional<QByteArray>&) { return all; }, nullptr, error);
}

bool UpdateStateFile(const QString& path, const StateCheck& valid, const StateChange& change,
                     QString* notice, QString* error) {
    return Update(path, &valid, change, notice, error);
}
