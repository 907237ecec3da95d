/*
 * Reads the first line of a small file, but only after the opened descriptor has passed the checks
 * on kind, owner, mode and size. The first check that fails sets refused, which skips the reading;
 * the descriptor is closed on one path for all cases before the result is made.
 */
#include "PrivateFile.h"

#include "FileTexts.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> ReadPrivateFile(const QString& path, QString* error) {
    auto fail = [&](const QString& text) -> std::optional<QByteArray> {
        if (error)
            *error = path + QStringLiteral(": ") + text;
        return std::nullopt;
    };
    // Not blocking on a pipe put in its place; the checks are made on what was opened.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(SystemErrorText(errno));
    struct stat st {};
    QByteArray content;
    QString refused;
    if (::fstat(fd, &st) != 0)
        refused = SystemErrorText(errno);
    else if (!S_ISREG(st.st_mode))
        refused = QStringLiteral("not a regular file.");
    else if (st.st_uid != ::geteuid())
        refused = QStringLiteral("not your own file; refused.");
    else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        refused = QStringLiteral("others may read or change it; refused (make it mode 0600: "
                                 "chmod 600 FILE).");
    else if (st.st_size > 4096)
        refused = QStringLiteral("too long for a password file.");
    // The file can grow after fstat, so the limit is checked again on the bytes read. The reading
    // stops with at most 8192 bytes held.
    while (refused.isEmpty()) {
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refused = SystemErrorText(errno);
        if (n <= 0)
            break;
        content.append(chunk, n);
        if (content.size() > 4096)
            refused = QStringLiteral("too long for a password file.");
    }
    ::close(fd);
    if (!refused.isEmpty())
        return fail(refused);
    const qsizetype end = content.indexOf('\n');
    QByteArray line = end < 0 ? content : content.first(end);
    // "abc\r\n" gives "abc". Other blanks stay, as they may belong to the password.
    if (line.endsWith('\r'))
        line.chop(1);
    // Only the first line counts: an empty one fails even when text follows.
    if (line.isEmpty())
        return fail(QStringLiteral("holds no password."));
    return line;
}
