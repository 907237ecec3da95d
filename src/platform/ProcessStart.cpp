/*
 * Prepares a process before its main work and can put another program in its place. ReplaceProcess
 * builds an argument list of pointers into path and args, which both live until execv has been
 * called.
 */
#include "ProcessStart.h"

#include "FileTexts.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int OpenClosedStandardDescriptors() {
    int opened = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Each closed descriptor sets its own bit: 1 and 2 closed give 2 | 4 = 6.
        opened |= 1 << fd;
        // The lowest free descriptor is the closed one.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return opened;
}

std::optional<QString> FileNameOfBytes(const QByteArray& bytes) {
    QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

QString ReplaceProcess(const QString& program, const std::vector<QByteArray>& args) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    // By custom the first argument is the program's name. execv does not change the strings, so
    // casting const away does no harm.
    argv.push_back(const_cast<char*>(path.constData()));
    for (const QByteArray& arg : args)
        argv.push_back(const_cast<char*>(arg.constData()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // What this process still has to write goes first; the new one starts with empty buffers.
    std::fflush(nullptr);
    ::execv(path.constData(), argv.data());
    return SystemErrorText(errno);
}
