#include "NumberReader.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace {

// Only ASCII digits make a number; QChar::isDigit() also takes the digits of other scripts.
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

QString WithoutBlanks(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// "&H" and "&O" values that fit in 16 bits are 16-bit integers (&HFFFF is -1), larger ones
// 32-bit.
double Prefixed(const QString& digits, int base) {
    qsizetype n = 0;
    quint64 value = 0;
    for (; n < digits.size() && value <= 0xFFFFFFFFull; ++n) {
        const QChar c = digits[n].toUpper();
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c.unicode() - '0';
        else if (c >= 'A' && c <= 'F')
            d = c.unicode() - 'A' + 10;
        if (d < 0 || d >= base)
            break;
        value = value * base + d;
    }
    if (n == 0)
        return 0;
    if (value <= 0xFFFF)
        return static_cast<qint16>(static_cast<quint16>(value));
    return static_cast<qint32>(static_cast<quint32>(value));
}

} // namespace

double LeadingNumber(QStringView text) {
    const QString s = WithoutBlanks(text);
    if (s.size() >= 2 && s[0] == '&') {
        const QChar kind = s[1].toUpper();
        if (kind == 'H')
            return Prefixed(s.mid(2), 16);
        if (kind == 'O')
            return Prefixed(s.mid(2), 8);
        if (IsDigit(s[1])) // "&" alone before digits is octal too
            return Prefixed(s.mid(1), 8);
        return 0;
    }
    // The longest prefix of the form [sign] digits [. digits] [(E|D) [sign] digits].
    qsizetype i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    if (i < s.size() && (s[i].toUpper() == 'E' || s[i].toUpper() == 'D')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        const qsizetype expStart = j;
        while (j < s.size() && IsDigit(s[j]))
            ++j;
        if (j > expStart)
            end = j;
    }
    QByteArray number = s.left(end).toLatin1();
    number.replace('D', 'E').replace('d', 'e');
    bool ok = false;
    const double value = number.toDouble(&ok); // always the C locale's decimal point
    if (ok)
        return value;
    // Beyond the range of a double (toDouble gives 0 then): too large reads as an infinity, so
    // callers see it out of their range, and too small as 0.
    const qsizetype exponentAt = std::max(number.indexOf('E'), number.indexOf('e'));
    bool mantissaOk = false;
    const double mantissa =
        number.left(exponentAt < 0 ? number.size() : exponentAt).toDouble(&mantissaOk);
    if (mantissaOk && (mantissa == 0 || number.at(exponentAt + 1) == '-'))
        return 0;
    return number.startsWith('-') ? -HUGE_VAL : HUGE_VAL;
}

bool StartsWithNumber(QStringView text) {
    const QString s = WithoutBlanks(text);
    auto digitAt = [&](qsizetype i, int base) {
        if (i >= s.size())
            return false;
        const QChar c = s[i].toUpper();
        return (c >= '0' && c < QChar('0' + std::min(base, 10))) ||
               (base == 16 && c >= 'A' && c <= 'F');
    };
    if (s.startsWith('&')) {
        const QChar kind = s.size() > 1 ? s[1].toUpper() : QChar();
        if (kind == 'H')
            return digitAt(2, 16);
        if (kind == 'O')
            return digitAt(2, 8);
        return digitAt(1, 8);
    }
    qsizetype i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    if (i < s.size() && s[i] == '.')
        ++i;
    return digitAt(i, 10);
}

double RoundHalfEven(double value) {
    return std::nearbyint(value);
}
