#include "AnsiSearch.h"

#include "CodePage.h"

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

namespace {

// The rule the search keeps: the decoded text searched with Qt's case-insensitive contains.
bool Reference(QByteArrayView bytes, const QString& text) {
    return FromAnsi(bytes).contains(text, Qt::CaseInsensitive);
}

} // namespace

// Every UTF-16 unit, surrogates too, against every byte: which bytes it finds is the case
// folding of Qt, also where it leaves the code page (the micro sign folds to Greek mu) or maps
// one of the C1 bytes' neighbours (Š, Ÿ).
TEST(AnsiSearch, EachCharacterFindsTheBytesQtFindsItIn) {
    QString bytesAsText[256];
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        bytesAsText[b] = FromAnsi(QByteArrayView(&c, 1));
    }
    int mismatches = 0;
    for (int u = 0; u < 0x10000; ++u) {
        const QString text(QChar(static_cast<char16_t>(u)));
        const AnsiSearch search(text);
        for (int b = 0; b < 256 && mismatches < 10; ++b) {
            const char c = static_cast<char>(b);
            const bool expected = bytesAsText[b].contains(text, Qt::CaseInsensitive);
            if (search.FoundIn(QByteArrayView(&c, 1)) != expected) {
                ++mismatches;
                ADD_FAILURE() << "U+" << std::hex << u << " in byte " << b << ": Qt says "
                              << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(AnsiSearch, LongerTextsAsQtSearchesThem) {
    const struct {
        QByteArray bytes;
        QString text;
        bool found;
    } rows[] = {
        {"Old BIRTHDAY", QStringLiteral("birthday"), true},
        {"Caf\xe9 rent", QString::fromUtf8("CAF\xc3\x89"), true},
        {"Caf\xe9 rent", QStringLiteral("cafe"), false},
        {"\xb5g", QString::fromUtf8("\xce\x9cG"), true}, // µ and Greek capital mu
        {"Stra\xdf"
         "e",
         QString::fromUtf8("STRASSE"), false}, // ß folds to itself
        {"Stra\xdf"
         "e",
         QString::fromUtf8("STRA\xe1\xba\x9e"
                           "E"),
         true},                                                    // capital sharp s
        {"\x8a\x9f", QString::fromUtf8("\xc5\xa1\xc3\xbf"), true}, // Š Ÿ as š ÿ
        {"kilo", QString::fromUtf8("\xe2\x84\xaaILO"), true},      // the Kelvin sign
        {"abc", QStringLiteral(""), true},
        {"", QStringLiteral(""), true},
        {"ab", QStringLiteral("abc"), false},
        {QByteArray("a\0b", 3), QString(QChar(0)), true},
        {"x\xf0\x9f", QString::fromUtf8("\xf0\x9f\x98\x80"), false}, // beyond U+FFFF
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AnsiSearch(row.text).FoundIn(row.bytes), row.found) << row.bytes.toHex().data();
        EXPECT_EQ(Reference(row.bytes, row.text), row.found) << row.bytes.toHex().data();
    }
}

// Random messages of letters that fold together, short and longer than Qt's cut-over to its
// skip-table search, against texts drawn from the same letters and their other forms.
TEST(AnsiSearch, RandomTextsAsQtSearchesThem) {
    const QByteArray letters("aAsS\x8a\x9a\x9f\xff\xb5kK \n\0", 15);
    const QString forms = QString::fromUtf8("aAsS\xc5\xbf\xc5\xa0\xc5\xa1\xc5\xb8\xc3\xbf"
                                            "\xce\xbc\xce\x9c\xc2\xb5kK\xe2\x84\xaa \n");
    QRandomGenerator random(33);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int size = random.bounded(2) ? random.bounded(12) : random.bounded(480, 1000);
        for (int i = 0; i < size; ++i)
            bytes += letters[random.bounded(static_cast<int>(letters.size()))];
        QString text;
        if (size > 0 && random.bounded(2)) {
            // A piece of the message in other forms, so that most rounds find something.
            const int from = random.bounded(size), length = random.bounded(1, 9);
            text = FromAnsi(QByteArrayView(bytes).sliced(from, qMin(length, size - from)));
            for (QChar& c : text)
                if (random.bounded(3) == 0)
                    c = random.bounded(2) ? c.toUpper() : c.toLower();
        } else {
            for (int i = random.bounded(1, 8); i > 0; --i)
                text += forms[random.bounded(static_cast<int>(forms.size()))];
        }
        ASSERT_EQ(AnsiSearch(text).FoundIn(bytes), Reference(bytes, text))
            << bytes.toHex().data() << " " << text.toStdString();
    }
}
