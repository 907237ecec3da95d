/*
 * Restores the stored texts on first use and keeps them for the rest of the run. Build derives the
 * signatures and the blank marker from texts restored just before, so its order matters. ShiftText
 * serves both directions: a negative amount restores, a positive one makes the derived texts.
 */
#include "HiddenTexts.h"

#include "CodePage.h"

namespace {

// Each text is stored with every code raised by StoredShift.
constexpr int StoredShift = 5;

QByteArray Restore(const char* stored) {
    return ShiftText(QByteArrayView(stored), -StoredShift);
}

HiddenTexts Build() {
    HiddenTexts t;
    t.AppTitle = Restore("Yfrxq%9355");                            // 10
    t.MarkerSeed = Restore("YrWh(6");                              // 6
    t.OldTitle = Restore("Yfrxq%835");                             // 9
    t.AddressBookName = Restore("FiiwGttp%735");                   // 12
    t.NoticeLine = Restore("-h.%6>><2757;%Ymj%Yfrxq%ij{jqtujwx3"); // 35
    t.ProtectionFile = Restore("3yfrxq3pj~");                      // 10
    // Seed and title twice: 2 * (6 + 10) = 32 characters, and 2 * (6 + 9) = 30 for the older
    // signature.
    t.FileSignature =
        ShiftText(t.MarkerSeed + t.AppTitle + t.MarkerSeed + t.AppTitle, SignatureShift);
    t.OlderSignature =
        ShiftText(t.MarkerSeed + t.OldTitle + t.MarkerSeed + t.OldTitle, SignatureShift);
    t.BlankMarker = ShiftText(t.MarkerSeed, MarkerShift);
    return t;
}

} // namespace

QByteArray ShiftText(QByteArrayView text, int amount) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(text[i]) + amount);
    return out;
}

const HiddenTexts& Texts() {
    static const HiddenTexts texts = Build();
    return texts;
}

QString AppTitle() {
    return FromAnsi(Texts().AppTitle);
}
