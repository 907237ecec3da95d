// The reader of typed numbers (Range, Exit TimeOut...): whatever the text, the number is either
// absent (0) or the one at its start, and the two readers agree on whether there is one.

#include "FuzzSupport.h"
#include "NumberReader.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        const double value = LeadingNumber(text);
        FUZZ_CHECK(!std::isnan(value));
        if (!StartsWithNumber(text))
            FUZZ_CHECK(value == 0);
        // Blanks anywhere are ignored.
        FUZZ_CHECK(LeadingNumber(QStringLiteral(" ") + text) == value);
        const double rounded = RoundHalfEven(value);
        FUZZ_CHECK(std::isinf(value) || std::fabs(rounded - value) <= 0.5);
    }
    return 0;
}
