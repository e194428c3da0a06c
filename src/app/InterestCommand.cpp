/*
 * Posts the interest of a period from the command line: it reads the dates, requires an existing
 * database, leaves the run to books::postInterest and prints what was credited and what was
 * refused.
 */
#include "app/InterestCommand.h"

#include "app/CommandLine.h"
#include "books/Interest.h"
#include "data/Connection.h"
#include "data/Errors.h"

#include <QDate>
#include <cstdio>

namespace app {

int runInterestPosting(const QString &databasePath, const QString &from, const QString &to,
                       const QString &dated) {
    const QDate first = QDate::fromString(from, Qt::ISODate);
    const QDate last = QDate::fromString(to, Qt::ISODate);
    const QDate posting =
        dated.isEmpty() ? QDate::currentDate() : QDate::fromString(dated, Qt::ISODate);
    // fromString() gives an invalid date for text that is no real date, such as 2026-02-30, so one
    // test covers all three before the database is touched.
    if (!first.isValid() || !last.isValid() || !posting.isValid()) {
        std::fprintf(stderr, "caixolo: as datas dos juros vão no formato AAAA-MM-DD, por exemplo "
                             "2026-11-01.\nExperimente 'caixolo --help'.\n");
        return 2;
    }
    try {
        requireExistingDatabase(databasePath);
        // What open() returns is a temporary that lives to the end of this statement, so it
        // outlasts the posting.
        const books::InterestPosted posted =
            books::postInterest(*data::Connection::open(databasePath), first, last, posting);
        if (posted.count == 0)
            std::printf("Nenhum juro foi lançado.\n");
        else
            std::printf("Juros lançados (nº %s): %s para %d cliente(s).\n", qPrintable(posted.run),
                        qPrintable(posted.total.toString(QLocale::c())), posted.count);
        for (const QString &refused : posted.refused)
            std::printf("Não creditado: %s\n", qPrintable(refused));
        // Success needs both conditions: 12 customers credited with 1 refused gives 1, and so does
        // a run with nobody credited and nobody refused.
        return posted.refused.isEmpty() && posted.count > 0 ? 0 : 1;
    } catch (const data::Error &e) {
        std::fprintf(stderr, "caixolo: %s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace app
