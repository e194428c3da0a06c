#include "reports/ReportFonts.h"

#include <QFontDatabase>
#include <QHash>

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

QFont reportFont(const FontStyle &style) {
    QFont font(resolveFamily(style.family));
    font.setPixelSize(qRound(style.points * 20));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace reports
