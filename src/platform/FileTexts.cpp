/*
 * Words the reasons a file cannot be read and takes the last part of a path. Readability is tested
 * by stat, then by a trial open, and errno picks the text.
 */
#include "FileTexts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString NotARegularFileText(const QString& path) {
    return path + QStringLiteral(" is not a regular file.");
}

std::optional<QString> UnreadableFileText(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // An empty path is settled before stat runs, so errno counts only after a real failure.
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0)
        return path + QStringLiteral(": ") +
               (path.isEmpty() || errno == ENOENT || errno == ENOTDIR ? FileNotFoundText()
                                                                      : SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return NotARegularFileText(path);
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since stat.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return path + QStringLiteral(": ") + SystemErrorText(errno);
    ::close(fd);
    return std::nullopt;
}

QString SystemErrorText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString FileNotFoundText() {
    return QStringLiteral("File not found");
}

QString FileNamePart(const QString& path) {
    // Scanning from the end, "C:\docs\a.txt" gives "a.txt"; a path ending in a separator gives an
    // empty string.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == '/' || c == '\\' || c == ':')
            return path.mid(i + 1);
    }
    return path;
}
