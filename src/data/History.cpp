/*
 * Tells the history triggers who is writing and from which window, then chains the rows they wrote
 * by hash. beginWrite leaves the current user, window and action where the triggers look: a
 * context row on a file, a setting local to the transaction on a server. After the write's own
 * statements, seal clears the file's context row, takes the chain's tail from tblHistorySeal,
 * passes each unsealed row through chainHash in Code order and stores the new tail. beginWrite has
 * to come before the rows and seal after them, inside the same transaction.
 */
#include "data/History.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/ServerSealer.h"
#include "toolkit/CurrentAction.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace data::history {

// The order is part of every stored hash: moving, adding or dropping a column would make rows
// sealed earlier hash differently. Code stays first because seal takes column 0 as the rowid to
// update.
const char *const kHashedColumns =
    "Code, At, Who, WindowName, Action, TableName, RowKey, CustomerID, Before, After";

namespace {

// The number of names in kHashedColumns. chainHash reads this many columns, so the two change
// together.
constexpr int kHashedCount = 10;

bool onServer(Connection &connection) {
    return Connection::isServer(connection.location());
}

} // namespace

QString who() {
    // Looked up once for the whole run and then reused. The name comes from the effective user id;
    // without a passwd entry for it, the USER variable is taken, and then "?".
    static const QString name = [] {
        const passwd *user = ::getpwuid(::geteuid());
        const QString login = user ? QString::fromLocal8Bit(user->pw_name)
                                   : qEnvironmentVariable("USER", QStringLiteral("?"));
        return QStringLiteral("%1@%2").arg(login, QSysInfo::machineHostName());
    }();
    return name;
}

QString who(Connection &connection) {
    if (!onServer(connection)) return who();
    return (*connection.readRow(QStringLiteral("SELECT ") + QLatin1String(schema::kServerWho)))[0]
        .toString();
}

void beginWrite(Connection &connection) {
    const toolkit::Action &action = toolkit::currentAction();
    if (onServer(connection)) {
        // The casts give the two parameters a type, which json_build_object does not do by itself.
        // The closing true keeps the setting to this transaction, so it ends with the commit or
        // the rollback.
        connection.executeWithNext(
            QStringLiteral("SELECT set_config('%1', json_build_object('window', CAST(? AS text), "
                           "'action', CAST(? AS text))::text, true)")
                .arg(QLatin1String(schema::kServerContext)),
            {action.window, action.action});
        return;
    }
    // Removed first, so that the insert of Id 1 finds no earlier context in its place.
    connection.execute(QStringLiteral("DELETE FROM tblHistoryContext"));
    connection.execute(QStringLiteral("INSERT INTO tblHistoryContext (Id, Who, WindowName, Action) "
                                      "VALUES (1, ?, ?, ?)"),
                       {who(), action.window, action.action});
}

void awaitSeals() {
    ServerSealer::finishAll();
}

qint64 lastSealed(Connection &connection) {
    const auto last = connection.readRow(QStringLiteral("SELECT Sealed FROM tblHistorySeal"));
    return last ? (*last)[0].toLongLong() : 0;
}

QByteArray chainHash(const QByteArray &previous, const RowBlock &rows, int row, int first) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous);
    // Each field by its length, so no two rows' fields run into the same bytes.
    for (int c = first; c < first + kHashedCount; ++c) {
        // A null adds "|-" and an empty text "|0:", so the two hash differently. The texts "ab",
        // "c" add "|2:ab|1:c", while "a", "bc" add "|1:a|2:bc".
        if (rows.isNull(row, c)) {
            hash.addData(QByteArrayView("|-"));
            continue;
        }
        std::string_view text = rows.utf8(row, c);
        QByteArray number;
        // For a number the text form is hashed. The view then points into `number`, which is why
        // that is declared outside this block.
        if (text.empty()) { // a number, or an empty text
            number = rows.text(row, c).toUtf8();
            text = std::string_view(number.constData(), size_t(number.size()));
        }
        hash.addData(QByteArray("|") + QByteArray::number(qsizetype(text.size())) + ':');
        hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    return hash.result().toHex();
}

qint64 seal(Connection &connection) {
    connection.execute(QStringLiteral("DELETE FROM tblHistoryContext"));
    // Held to the commit: what is read next is what the seals before this one committed.
    const auto tail = connection.readRow(
        QStringLiteral("UPDATE tblHistorySeal SET Id = Id RETURNING Sealed, Hash"));
    // Without the seal row there is no hash to chain on, so nothing is hashed and the exception
    // keeps the caller from reaching its commit.
    if (!tail)
        throw DatabaseError(QStringLiteral("O histórico não tem o seu selo; nada foi gravado."));
    qint64 place = (*tail)[0].toLongLong();
    QByteArray previous = (*tail)[1].toString().toLatin1();
    const qint64 first = place;
    // In slices, so that a large change made by another program is sealed in bounded memory.
    constexpr int kSlice = 1000;
    const QString unsealed =
        QStringLiteral("SELECT %1 FROM tblHistory WHERE Hash IS NULL ORDER BY Code LIMIT %2")
            .arg(QLatin1String(kHashedColumns))
            .arg(kSlice);
    // The query needs no offset: the rows a pass has hashed no longer match Hash IS NULL, so the
    // same text returns the next ones.
    for (;;) {
        RowBlock rows;
        rows.read(connection, unsealed, {});
        const int n = rows.rowCount();
        if (n == 0) break;
        // One statement for the slice's rows, found by their rowid (the Code).
        QStringList values;
        QVariantList parameters;
        for (int r = 0; r < n; ++r) {
            // Each row's hash becomes the next row's `previous`. With 41 sealed and three new
            // rows, the places are 42, 43 and 44 and the result is 3. A full slice binds 3 x 1000
            // parameters, so a larger kSlice has to stay within what the engine accepts in one
            // statement.
            previous = chainHash(previous, rows, r);
            values << QStringLiteral("(CAST(? AS BIGINT), ?, CAST(? AS BIGINT))");
            parameters << rows.integer(r, 0) << QString::fromLatin1(previous) << ++place;
        }
        connection.execute(QStringLiteral("UPDATE tblHistory SET Hash = v.column2, Sealed = "
                                          "v.column3 FROM (VALUES %1) AS v WHERE "
                                          "tblHistory.rowid = v.column1")
                               .arg(values.join(QStringLiteral(", "))),
                           parameters);
        // A short slice was the last. After a full one the query runs again, and may find no row.
        if (n < kSlice) break;
    }
    if (place != first)
        connection.execute(QStringLiteral("UPDATE tblHistorySeal SET Sealed = ?, Hash = ?"),
                           {place, QString::fromLatin1(previous)});
    return place - first;
}

} // namespace data::history
