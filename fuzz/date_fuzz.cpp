// The date readers: what a person types (the editor's date box, the import, the tool) and the
// date text of the records. A date read back from its own written forms is the same date.

#include "DateReader.h"
#include "DateText.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QDate today(1997, 7, 15);
    for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        for (DateOrder order :
             {DateOrder::MonthDayYear, DateOrder::DayMonthYear, DateOrder::YearMonthDay}) {
            const auto date = ReadDate(text, today, order);
            // The tool's reader reads every date the date box reads, as it reads it; it names a
            // problem only where it reads no date.
            const TypedDate typed = ReadTypedDate(text, today, order);
            FUZZ_CHECK(!date || typed.date == date);
            FUZZ_CHECK(!typed.date || (typed.date->isValid() && typed.problem.isEmpty()));
            if (!date)
                continue;
            FUZZ_CHECK(date->isValid());
            if (date->year() < 1 || date->year() > 9999)
                continue;
            FUZZ_CHECK(ReadDate(date->toString(QStringLiteral("yyyy-MM-dd")), today, order) ==
                       date);
            FUZZ_CHECK(ReadDate(QString::fromLatin1(FormatDisplayDate(*date)), today, order) ==
                       date);
        }
    }
    if (const auto date = DateOfDateText(bytes, today)) {
        FUZZ_CHECK(date->isValid());
        const auto text = DateText(*date);
        FUZZ_CHECK(text.has_value() == (date->year() >= 1 && date->year() <= 9999));
        if (text) {
            const QByteArray written = *text;
            FUZZ_CHECK(written.size() == 9);
            FUZZ_CHECK(DateOfDateText(written, today) == date);
            const auto parts = ReadWrittenDate(written);
            FUZZ_CHECK(parts && parts->year == date->year() && parts->month == date->month() &&
                       parts->day == date->day());
        }
    }
    if (const auto parts = ReadWrittenDate(bytes)) {
        // The quick reader of written dates reads as the display conversion does.
        const auto date = DateOfDateText(bytes, today);
        if (parts->month != 0 && QDate::isValid(parts->year, parts->month, parts->day))
            FUZZ_CHECK(date == QDate(parts->year, parts->month, parts->day));
    }
    return 0;
}
