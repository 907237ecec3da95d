// The physical floor of the tool's commands, for bench/run.sh to divide by:
//   tamsel-bench-floor rewrite FILE          read FILE, write its bytes to a new file beside it,
//                                            put that on the disk, rename it over FILE, put the
//                                            folder on the disk (what a scan's rewrite must do)
//   tamsel-bench-floor write FILE BYTES OUT  read FILE, write BYTES bytes to OUT (an export)
//   tamsel-bench-floor save FILE BYTES OUT   read FILE, write BYTES bytes to a new file beside
//                                            OUT, put it on the disk, rename it to OUT, put the
//                                            folder on the disk (a conversion's save)
// Everything goes in runs of 1 MiB.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t Run = 1 << 20;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "tamsel-bench-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Reads the file to its end, and writes bytes bytes (or, when bytes is negative, what was read)
// to out as it goes.
void Copy(const std::string& from, int out, long long bytes) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0)
        Fail(from);
    std::vector<char> buffer(Run, 'x');
    long long written = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0)
            Fail(from);
        if (got == 0)
            break;
        const long long part = bytes < 0 ? got : std::min<long long>(got, bytes - written);
        if (part > 0 && ::write(out, buffer.data(), static_cast<std::size_t>(part)) != part)
            Fail("write");
        written += part > 0 ? part : 0;
    }
    for (; bytes >= 0 && written < bytes;) {
        const long long part = std::min<long long>(Run, bytes - written);
        if (::write(out, buffer.data(), static_cast<std::size_t>(part)) != part)
            Fail("write");
        written += part;
    }
    ::close(in);
}

void Replace(const std::string& from, long long bytes, const std::string& to) {
    const std::string fresh = to + ".floor";
    const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        Fail(fresh);
    Copy(from, out, bytes);
    if (::fsync(out) != 0 || ::close(out) != 0)
        Fail(fresh);
    if (::rename(fresh.c_str(), to.c_str()) != 0)
        Fail(to);
    const int folder = ::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || ::fsync(folder) != 0)
        Fail(FolderOf(to));
    ::close(folder);
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "rewrite" && argc == 3) {
        Replace(argv[2], -1, argv[2]);
    } else if ((command == "write" || command == "save") && argc == 5) {
        const long long bytes = std::atoll(argv[3]);
        if (command == "save") {
            Replace(argv[2], bytes, argv[4]);
        } else {
            const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0)
                Fail(argv[4]);
            Copy(argv[2], out, bytes);
            ::close(out);
        }
    } else {
        std::fprintf(stderr, "Usage: tamsel-bench-floor rewrite FILE | write FILE BYTES OUT | "
                             "save FILE BYTES OUT\n");
        return 2;
    }
    return 0;
}
