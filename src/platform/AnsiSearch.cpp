/*
 * Looks for a text in single-byte text regardless of letter case by comparing bytes through a
 * table built once, on first use. The constructor reduces the text to one representative byte per
 * character, and FoundIn maps each byte it looks at to its representative before comparing. Both
 * sides must go through the same table, or equal letters would not meet.
 */
#include "AnsiSearch.h"

#include "CodePage.h"

#include <QChar>
#include <algorithm>
#include <array>

namespace {

// For each byte, the first byte whose character folds to the same character as its own.
struct FoldTable {
    std::array<unsigned char, 256> byteOf{};
    std::array<char16_t, 256> foldedOf{};
};

const FoldTable& Folds() {
    static const FoldTable table = [] {
        FoldTable t;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            t.foldedOf[b] = FromAnsi(QByteArrayView(&c, 1)).at(0).toCaseFolded().unicode();
            // The scan stops at b at the latest, as foldedOf[b] is already set. For 'a' (97) it
            // stops at 'A' (65), so both letters get byte 65.
            int first = 0;
            while (t.foldedOf[first] != t.foldedOf[b])
                ++first;
            t.byteOf[b] = static_cast<unsigned char>(first);
        }
        return t;
    }();
    return table;
}

} // namespace

AnsiSearch::AnsiSearch(QStringView text) : possible_(true) {
    const FoldTable& folds = Folds();
    folded_.reserve(text.size());
    for (const QChar c : text) {
        // A surrogate is half of a character that no byte holds; it stays one after folding.
        const char16_t folded = c.isSurrogate() ? c.unicode() : c.toCaseFolded().unicode();
        const auto at = std::find(folds.foldedOf.begin(), folds.foldedOf.end(), folded);
        if (c.isSurrogate() || at == folds.foldedOf.end()) {
            possible_ = false;
            return;
        }
        folded_ += static_cast<char>(folds.byteOf[at - folds.foldedOf.begin()]);
    }
}

bool AnsiSearch::FoundIn(QByteArrayView bytes) const {
    if (!possible_)
        return false;
    if (folded_.isEmpty())
        return true;
    const FoldTable& folds = Folds();
    const unsigned char first = static_cast<unsigned char>(folded_[0]);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Negative when there are fewer bytes than the text needs, so the loop does not run; otherwise
    // it keeps data[i + k] within the bytes.
    const qsizetype last = bytes.size() - folded_.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (folds.byteOf[data[i]] != first)
            continue;
        qsizetype k = 1;
        while (k < folded_.size() &&
               folds.byteOf[data[i + k]] == static_cast<unsigned char>(folded_[k]))
            ++k;
        if (k == folded_.size())
            return true;
    }
    return false;
}
