/*
 * Turns the dated entries of vCard cards into yearly events and a notice of what was done.
 * ReadCards runs one CardReader over the device: Run follows the lines and knows whether it is
 * inside a card, Take gathers the current card's name, numbers, dates and labels in card_, and at
 * END:VCARD Finish makes the events and hands them to the writer. Dates stay as text until then,
 * when ReadCardDate reads them and Stored settles their year. Text that should be UTF-8 and is not
 * sets badUtf8_, which Run checks after each line it takes. Events of finished cards have gone to
 * the writer before a later line can stop the reading.
 */
#include "CardImport.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <vector>

namespace {

// The number that count digits from at spell, or -1 when the text is too short or holds anything
// but 0 to 9 there. Signs and blanks fail too, so a caller needs only a range check:
// DigitsAt("1985-03-15", 5, 2) is 3.
int DigitsAt(QByteArrayView text, qsizetype at, qsizetype count) {
    if (at + count > text.size())
        return -1;
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Turns each "=" with two hex digits into one byte, so "=C3=A9" gives the two bytes of "é" in
// UTF-8. The result is bytes, not text, because one character may take several of them; ValueText
// picks the character set afterwards. An "=" without two hex digits behind it stays as written.
QByteArray FromQuotedPrintable(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(static_cast<char>(high * 16 + low));
                // With the loop's own step this passes the "=" and both digits.
                i += 2;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

// A TEXT value's escapes undone: "\n" and "\N" break the line, "\x" is x.
QString Unescaped(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == 'n' || next == 'N' ? QChar('\n') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The parts of a structured value (N, ORG), split at the semicolons that are not escaped.
QList<QString> Parts(QStringView text) {
    // Starts with one empty part, so the list is never empty and Take may use parts[0] even for an
    // empty value.
    QList<QString> parts{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // The backslash is kept with its character here and undone only after the split.
            // Unescaping first would make "\;" look like a separator: "Smith\;Co;Jane" must give
            // "Smith;Co" and "Jane".
            parts.back() += text.sliced(i, 2);
            ++i;
        } else if (text[i] == ';') {
            parts.append(QString());
        } else {
            parts.back() += text[i];
        }
    }
    for (QString& part : parts)
        part = Unescaped(part).trimmed();
    return parts;
}

// Version 2.1 may write the encoding as ENCODING=QUOTED-PRINTABLE or as the bare word, so both
// count.
bool IsQuotedPrintable(const ContentLine& line) {
    return line.Parameter("ENCODING").compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0 ||
           line.HasParameter("QUOTED-PRINTABLE");
}

// No CHARSET at all counts as UTF-8, which makes UTF-8 the rule unless a line names something
// else.
bool NamesUtf8(QByteArrayView charset) {
    return charset.isEmpty() || charset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           charset.compare("UTF8", Qt::CaseInsensitive) == 0;
}

// The value as text: quoted-printable and a 2.1 CHARSET undone; nullopt when it should be UTF-8
// and is not.
std::optional<QString> ValueText(const ContentLine& line) {
    const QByteArray bytes = IsQuotedPrintable(line) ? FromQuotedPrintable(line.value) : line.value;
    const QByteArray charset = line.Parameter("CHARSET");
    if (!NamesUtf8(charset)) {
        QStringDecoder decoder(charset.constData());
        // A character set that the decoder does not know falls through to the UTF-8 check, so such
        // a value is still taken when its bytes are UTF-8.
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    if (!IsUtf8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

// One dated entry of a card, named by what it is: "Birthday", "Anniversary", or its label.
struct DateProperty {
    QString what; // empty: named at the card's end by the label of its group
    // Kept as written until Finish: the card's name, which an unreadable date is reported with,
    // may come after the date. omitYear is the line's X-APPLE-OMIT-YEAR, empty when it has none.
    QByteArray value, omitYear;
    qint64 line;
    bool birthday = false;
    QByteArray group = {};
};

// What one card says, as far as the events need it.
struct Card {
    // Where the card's BEGIN stands, for the notice when reading stops inside the card.
    qint64 firstLine = 0;
    QString formatted, structured, organization;
    QStringList phones;
    std::vector<DateProperty> dates;
    // item1.X-ABDATE and its item1.X-ABLABEL may come in either order.
    QHash<QByteArray, QString> labels;

    void Clear() { *this = Card(); }
    QString Name() const;
};

// The first of FN, N and ORG that left any text, whatever their order in the card. The fixed text
// at the end keeps an event's title from breaking off after "of".
QString Card::Name() const {
    if (!formatted.isEmpty())
        return formatted;
    if (!structured.isEmpty())
        return structured;
    if (!organization.isEmpty())
        return organization;
    return QStringLiteral("(no name)");
}

bool IsAnniversaryName(QByteArrayView name) {
    return name == "ANNIVERSARY" || name == "X-ANNIVERSARY" || name == "X-EVOLUTION-ANNIVERSARY" ||
           name == "X-MS-ANNIVERSARY" || name == "X-KADDRESSBOOK-X-ANNIVERSARY" ||
           name == "X-GNOME-ANNIVERSARY";
}

// A label as the user reads it: Apple's own labels are written _$!<Anniversary>!$_.
QString LabelWord(QString label) {
    label = label.trimmed();
    // Four characters go at each end, hence size - 8: the 19 characters of "_$!<Anniversary>!$_"
    // leave the 11 of "Anniversary".
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        label = label.mid(4, label.size() - 8).trimmed();
    return label;
}

// The events Android's contacts keep as X-ANDROID-CUSTOM:<kind>;<date>;<type>;<label>;...
constexpr char AndroidEvent[] = "vnd.android.cursor.item/contact_event";

// Reads one file, once: the counts, the unreadable dates and badUtf8_ run on from card to card and
// are not reset, while card_ is cleared at each outer BEGIN:VCARD.
class CardReader {
public:
    CardReader(QIODevice& file, QDate today, ForeignEventWriter& out)
        : lines_(file), today_(today), out_(out) {}
    ForeignReading Run();

private:
    enum class Stop { None, CutOff, NotUtf8, TooLong, ReadError };

    // false when the working copy could not be written.
    bool Finish();
    void Take(const ContentLine& line);
    void TakeDate(QString what, const ContentLine& line, const QByteArray& value, bool birthday);
    QDate Stored(const CardDate& date);

    ContentLines lines_;
    const QDate today_;
    ForeignEventWriter& out_;
    Card card_;
    qint64 cards_ = 0, withoutDate_ = 0, withoutYear_ = 0;
    FewNames unreadable_; // the dated entries whose date is none
    // One year is enough, since today_ is fixed and so every such date of a file lands in the same
    // year. 0 means there was none.
    int leapDayYear_ = 0; // where a 29 February without a year went
    bool badUtf8_ = false;
};

void CardReader::TakeDate(QString what, const ContentLine& line, const QByteArray& value,
                          bool birthday) {
    card_.dates.push_back({std::move(what), value, line.Parameter("X-APPLE-OMIT-YEAR"),
                           lines_.LineNumber(), birthday});
}

// Puts one property of the current card into card_; a repeated FN, N or ORG replaces the earlier
// one, while numbers and dates add up. It returns nothing on bad text but sets badUtf8_, so Run
// must look at that before it reads on.
void CardReader::Take(const ContentLine& line) {
    const QByteArray& name = line.name;
    auto text = [&line, this]() {
        auto value = ValueText(line);
        if (!value)
            badUtf8_ = true;
        return value.value_or(QString());
    };
    if (name == "FN") {
        card_.formatted = Unescaped(text()).simplified();
    } else if (name == "N") {
        const QList<QString> parts = Parts(text());
        const QString given = parts.size() > 1 ? parts[1] : QString();
        // N lists the family name first and the given name second: "Doe;Jane" becomes "Jane Doe".
        // simplified() drops the blank left over when either is missing.
        card_.structured = (given + ' ' + parts[0]).simplified();
    } else if (name == "ORG") {
        card_.organization = Parts(text()).value(0).simplified();
    } else if (name == "TEL") {
        QString number = Unescaped(text()).trimmed();
        if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            number.remove(0, 4);
        if (!number.isEmpty())
            card_.phones.append(number);
    } else if (name == "BDAY") {
        TakeDate(QStringLiteral("Birthday"), line, text().toUtf8(), true);
    } else if (IsAnniversaryName(name)) {
        TakeDate(QStringLiteral("Anniversary"), line, text().toUtf8(), false);
    } else if (name == "DEATHDATE") {
        TakeDate(QStringLiteral("Date of death"), line, text().toUtf8(), false);
    } else if (name == "X-ABDATE") {
        // Its label may follow; an entry without a group has none.
        TakeDate(line.group.isEmpty() ? QStringLiteral("Date") : QString(), line, text().toUtf8(),
                 false);
        // back() is the entry that TakeDate has just added. Its group leads Finish to the label,
        // which may not have been read yet.
        card_.dates.back().group = line.group;
    } else if (name == "X-ABLABEL" && !line.group.isEmpty()) {
        card_.labels.insert(line.group, LabelWord(Unescaped(text())));
    } else if (name == "X-ANDROID-CUSTOM") {
        // value() gives an empty string for a part that is not there, so a short entry needs no
        // length check; one without a date is then reported as unreadable in Finish.
        const QList<QString> parts = Parts(text());
        if (parts.value(0) != QLatin1String(AndroidEvent))
            return;
        // Its types: 0 custom (the label says), 1 anniversary, 2 other, 3 birthday.
        const QString type = parts.value(2);
        const QString label = parts.value(3);
        QString what = QStringLiteral("Date");
        if (type == QLatin1String("1"))
            what = QStringLiteral("Anniversary");
        else if (type == QLatin1String("2"))
            what = QStringLiteral("Other");
        else if (type == QLatin1String("3"))
            what = QStringLiteral("Birthday");
        else if (type == QLatin1String("0") && !label.isEmpty())
            what = label;
        TakeDate(what, line, parts.value(1).toUtf8(), type == QLatin1String("3"));
    } else if (!IsQuotedPrintable(line) && NamesUtf8(line.Parameter("CHARSET")) &&
               !IsUtf8(line.value)) {
        badUtf8_ = true;
    }
}

// The day an event is stored on: the card's own year, or today's for a date without one. The month
// and day must be valid in a leap year, as ReadCardDate ensures, or the search below would not
// end.
QDate CardReader::Stored(const CardDate& date) {
    if (date.year != 0)
        return QDate(date.year, date.month, date.day);
    int year = today_.year();
    // 29 February goes to the last leap year, so that the date is one.
    while (!QDate::isValid(year, date.month, date.day))
        --year;
    if (date.month == 2 && date.day == 29)
        leapDayYear_ = year;
    return QDate(year, date.month, date.day);
}

// Makes the events of the card just ended. It needs the whole card, since names, numbers and
// labels may follow the dates they belong to.
bool CardReader::Finish() {
    ++cards_;
    for (DateProperty& property : card_.dates) {
        if (property.what.isEmpty()) {
            const QString label = card_.labels.value(property.group);
            property.what = label.isEmpty() ? QStringLiteral("Date") : label;
        }
    }
    // Birthdays first, then the other dates as the card lists them.
    std::stable_sort(card_.dates.begin(), card_.dates.end(),
                     [](const DateProperty& a, const DateProperty& b) {
                         return a.birthday != b.birthday ? a.birthday : a.line < b.line;
                     });
    const QString name = card_.Name();
    QString phones;
    for (const QString& phone : card_.phones)
        phones += QStringLiteral("\r\nPhone #: ") + phone;
    // One more line break leaves an empty line between the title and the numbers.
    if (!phones.isEmpty())
        phones.prepend(QStringLiteral("\r\n"));
    QSet<QString> made; // what and date of each event made
    for (const DateProperty& property : card_.dates) {
        const QString title = property.what + QStringLiteral(" of ") + name;
        const auto date = ReadCardDate(property.value, property.omitYear);
        if (!date) {
            QString shown = QString::fromUtf8(property.value).simplified();
            // Cuts a long value to 20 characters for the notice, or to 19 when the 20th is the
            // first half of a surrogate pair, which must not be split.
            if (constexpr qsizetype Longest = 20; shown.size() > Longest)
                shown = shown.left(shown[Longest - 1].isHighSurrogate() ? Longest - 1 : Longest) +
                        QStringLiteral("...");
            unreadable_.Add(title,
                            QStringLiteral(" on line %1 (\"").arg(property.line) + shown + "\")");
            continue;
        }
        const QDate stored = Stored(*date);
        // Several exports write one anniversary under two names.
        const QString key = property.what.toCaseFolded() + '\n' + stored.toString(Qt::ISODate);
        if (made.contains(key))
            continue;
        made.insert(key);
        ForeignEvent event;
        event.date = stored;
        event.activate = Yearly;
        event.name = title;
        event.message = title;
        if (date->year == 0) {
            event.message += QStringLiteral(" (year unknown)");
            ++withoutYear_;
        }
        event.message += phones;
        if (!out_.Add(event))
            return false;
    }
    // Counts only cards without any dated entry; a card whose dates could not be read is covered
    // by unreadable_ instead.
    if (card_.dates.empty())
        ++withoutDate_;
    return true;
}

// Events are made only at the END that closes an outer card, so a card in which the reading stops
// yields none.
ForeignReading CardReader::Run() {
    ForeignReading reading;
    QByteArray raw;
    ContentLine line;
    bool inCard = false;
    int nested = 0; // cards inside a card (a 2.1 AGENT) are no one's birthdays
    Stop stop = Stop::None;
    qint64 stopLine = 0;
    while (stop == Stop::None && lines_.Next(raw)) {
        const bool split = SplitContentLine(raw, line);
        const bool begin = split && line.name == "BEGIN" &&
                           line.value.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0;
        const bool end = split && line.name == "END" &&
                         line.value.trimmed().compare("VCARD", Qt::CaseInsensitive) == 0;
        // Outside a card everything but BEGIN:VCARD is passed over, without a check of its text.
        if (!inCard) {
            if (begin) {
                inCard = true;
                card_.Clear();
                card_.firstLine = lines_.LineNumber();
            }
            continue;
        }
        if (begin) {
            ++nested;
            continue;
        }
        if (end) {
            // An inner card's END closes only that card; without the count it would finish the
            // outer one early and lose the properties that follow.
            if (nested > 0) {
                --nested;
                continue;
            }
            inCard = false;
            if (!Finish()) {
                // Leaves at once with an empty notice: written = false is all the caller gets when
                // the writer refuses an event.
                reading.written = false;
                return reading;
            }
            continue;
        }
        if (nested > 0)
            continue;
        if (!split) {
            if (!IsUtf8(raw))
                badUtf8_ = true;
        } else {
            // A 2.1 quoted-printable value goes on after a "=" that ends the line.
            if (IsQuotedPrintable(line) && raw.endsWith('=')) {
                while (raw.endsWith('=')) {
                    raw.chop(1);
                    if (!lines_.AppendRaw(raw))
                        break;
                }
                // line still holds the first piece only, so the joined text is split again.
                // "Caf=C3=" followed by "=A9" has to be decoded as the whole "Caf=C3=A9", or its
                // last character would be torn apart.
                SplitContentLine(raw, line);
            }
            Take(line);
        }
        if (badUtf8_) {
            stop = Stop::NotUtf8;
            stopLine = lines_.LineNumber();
        }
    }
    if (stop == Stop::None && lines_.Failed()) {
        stop = lines_.TooLong() ? Stop::TooLong : Stop::ReadError;
        // The line that failed was not counted, so it is the one after the last line read.
        stopLine = lines_.LineNumber() + 1;
    } else if (stop == Stop::None && inCard) {
        // The lines ran out without an error but the card is still open.
        stop = Stop::CutOff;
        stopLine = lines_.LineNumber();
    }

    reading.notice.append(Counted(out_.Count(), "event", "events") + QStringLiteral(" made from ") +
                          Counted(cards_, "card", "cards") + '.');
    if (withoutYear_ > 0)
        reading.notice.append(Counted(withoutYear_, "date has", "dates have") +
                              QStringLiteral(" no year: stored in %1").arg(today_.year()) +
                              (leapDayYear_ != 0 && leapDayYear_ != today_.year()
                                   ? QStringLiteral(" (29 February in %1)").arg(leapDayYear_)
                                   : QString()) +
                              QStringLiteral(", with \"(year unknown)\" in the message."));
    if (withoutDate_ > 0)
        reading.notice.append(Counted(withoutDate_, "card", "cards") +
                              QStringLiteral(" skipped: no birthday, anniversary or other date."));
    if (unreadable_.Count() > 0)
        reading.notice.append(Counted(unreadable_.Count(), "date", "dates") +
                              QStringLiteral(" that cannot be read left out: ") +
                              unreadable_.Joined() + '.');
    const QString before = QStringLiteral(" The cards before it were read.");
    // Used only by the two cases that arise inside a card, where card_ is still the one that was
    // being read.
    const QString cardFrom = QStringLiteral("the card that begins on line %1").arg(card_.firstLine);
    switch (stop) {
    case Stop::None:
        break;
    case Stop::CutOff:
        reading.notice.append(
            QStringLiteral("The file breaks off on line %1, inside ").arg(stopLine) + cardFrom +
            QStringLiteral(", before its END:VCARD.") + before);
        break;
    case Stop::NotUtf8:
        reading.notice.append(QStringLiteral("Reading stopped at line %1, which is not UTF-8 text; "
                                             "it belongs to ")
                                  .arg(stopLine) +
                              cardFrom + '.' + before);
        break;
    case Stop::TooLong:
    case Stop::ReadError:
        reading.notice.append(UnreadLineText(lines_, stopLine, before));
        break;
    }
    return reading;
}

} // namespace

ForeignReading ReadCards(QIODevice& file, QDate today, ForeignEventWriter& out) {
    return CardReader(file, today, out).Run();
}

std::optional<CardDate> ReadCardDate(QByteArrayView value, QByteArrayView omitYear) {
    QByteArrayView text = value.trimmed();
    // Drops the time, so "19850315T120000Z" is read as "19850315" and meets the length tests
    // below.
    if (const qsizetype t = text.indexOf('T'); t >= 0)
        text = text.first(t);
    CardDate date;
    if (text.startsWith("--")) {
        text = text.sliced(2);
        date.month = DigitsAt(text, 0, 2);
        // After "--" is gone, "03-15" has its day at 3 and "0315" at 2. The length test then turns
        // away anything shorter or longer, such as a day without a month.
        const qsizetype dayAt = text.size() == 5 && text[2] == '-' ? 3 : 2;
        if (text.size() != dayAt + 2)
            return std::nullopt;
        date.day = DigitsAt(text, dayAt, 2);
    } else if (text.size() == 8) {
        date.year = DigitsAt(text, 0, 4);
        date.month = DigitsAt(text, 4, 2);
        date.day = DigitsAt(text, 6, 2);
    } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        date.year = DigitsAt(text, 0, 4);
        date.month = DigitsAt(text, 5, 2);
        date.day = DigitsAt(text, 8, 2);
    } else {
        return std::nullopt;
    }
    // Catches the -1 of DigitsAt for each of the three. Year 0 passes, as it stands for a date
    // without a year.
    if (date.year < 0 || date.month < 1 || date.day < 1)
        return std::nullopt;
    // 1604 is the leap year that several address books put where the year was left out.
    bool omitted = false;
    const int omit = omitYear.isEmpty() ? -1 : omitYear.toByteArray().toInt(&omitted);
    // omitted is true only when omitYear was a number, so a missing or garbled one drops no year.
    if (date.year == 1604 || (omitted && omit == date.year))
        date.year = 0;
    // A date without a year is tested in 2000, a leap year, so that 29 February passes. With a
    // year the real calendar decides: 19850229 is refused.
    if (!QDate::isValid(date.year == 0 ? 2000 : date.year, date.month, date.day))
        return std::nullopt;
    return date;
}
