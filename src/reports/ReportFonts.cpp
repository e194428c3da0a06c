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

QFont reportFont(const FontSpec &spec) {
    QFont font(resolveFamily(spec.family));
    font.setPixelSize(qRound(spec.points * 20));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace reports
