#include "HiddenTexts.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "Usage: tamsel-cli [--help] [--version]\n"
                 "The command-line companion of the date reminder.\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.front() == QLatin1String("--help")) {
        PrintUsage(stdout);
        return 0;
    }
    if (args.front() == QLatin1String("--version")) {
        std::printf("%s\n", Texts().AppTitle.constData());
        return 0;
    }
    PrintUsage(stderr);
    return 2;
}
