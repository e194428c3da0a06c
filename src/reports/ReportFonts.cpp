/*
 * Chooses the fonts a report is drawn with. reportFont builds a layout item's font from a family
 * that resolveFamily has checked against the installed ones, and fallbackFont supplies another
 * font for a character the report font lacks. Both lookups keep their answers in static tables for
 * the life of the program, so a font installed later does not change an answer already given.
 */
#include "reports/ReportFonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <deque>

namespace reports {

QString resolveFamily(const QString &family) {
    static QHash<QString, QString> resolved;
    if (const auto it = resolved.constFind(family); it != resolved.cend()) return *it;
    static const QHash<QString, QStringList> twins = {
        {QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")}},
        {QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans")}},
        {QStringLiteral("Times New Roman"), {QStringLiteral("Liberation Serif")}},
        {QStringLiteral("Lucida Console"),
         {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")}},
    };
    // A family without an entry in the table has no twins to try, so its name comes back unchanged
    // even when it is not installed, and Qt then picks the substitute.
    QString result = family;
    if (!QFontDatabase::hasFamily(family))
        for (const QString &twin : twins.value(family))
            if (QFontDatabase::hasFamily(twin)) {
                result = twin;
                break;
            }
    resolved.insert(family, result);
    return result;
}

namespace {

// The first installed family with the character, DejaVu first (the set-up installs it).
QString familyWith(QChar c) {
    QStringList families = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")};
    families << QFontDatabase::families();
    for (const QString &family : families) {
        QFont probe(family);
        probe.setPixelSize(100);
        const QRawFont raw = QRawFont::fromFont(probe);
        // Qt may hand back a substitute for the family asked for, so the name is compared as well:
        // otherwise the character could be credited to the wrong family.
        if (raw.isValid() && raw.familyName() == family && raw.supportsCharacter(c)) return family;
    }
    return {};
}

} // namespace

const QRawFont *fallbackFont(const QRawFont &font, QChar c) {
    static QMutex mutex;
    static QHash<char16_t, QString> families;      // the character's family, "" for none
    static QHash<QString, const QRawFont *> found; // per font and family
    // A deque, because push_back leaves its elements where they are: the pointers in found and
    // those already returned stay valid as it grows, which a vector would not ensure.
    static std::deque<QRawFont> fonts;             // where found points
    const QMutexLocker lock(&mutex);
    auto family = families.constFind(c.unicode());
    if (family == families.cend()) family = families.insert(c.unicode(), familyWith(c));
    if (family->isEmpty()) return nullptr;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(*family)
                            .arg(font.weight())
                            .arg(int(font.style()))
                            .arg(font.pixelSize());
    if (const auto it = found.constFind(key); it != found.cend()) return *it;
    QFont f(*family);
    f.setPixelSize(qRound(font.pixelSize()));
    f.setWeight(QFont::Weight(font.weight()));
    f.setStyle(font.style());
    f.setHintingPreference(QFont::PreferNoHinting);
    QRawFont raw = QRawFont::fromFont(f);
    // QFont takes whole pixels only, so the exact size is put back here: for 164.6 the QFont gets
    // 165 and the raw font 164.6.
    raw.setPixelSize(font.pixelSize());
    fonts.push_back(raw);
    found.insert(key, &fonts.back());
    return &fonts.back();
}

QFont reportFont(const FontStyle &style) {
    QFont font(resolveFamily(style.family));
    // One pixel stands for one twip: 8.25 points give 165.
    font.setPixelSize(qRound(style.points * 20));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace reports
