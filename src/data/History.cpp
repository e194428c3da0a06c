#include "data/History.h"

#include "data/Connection.h"
#include "data/RowBlock.h"
#include "toolkit/CurrentAction.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace data::history {

const char *const kHashedColumns =
    "Code, At, Who, WindowName, Action, TableName, RowKey, CustomerID, Before, After";

namespace {
constexpr int kHashedCount = 10;
}

QString who() {
    static const QString name = [] {
        const passwd *user = ::getpwuid(::geteuid());
        const QString login = user ? QString::fromLocal8Bit(user->pw_name)
                                   : qEnvironmentVariable("USER", QStringLiteral("?"));
        return QStringLiteral("%1@%2").arg(login, QSysInfo::machineHostName());
    }();
    return name;
}

void beginWrite(Connection &connection) {
    const toolkit::Action &action = toolkit::currentAction();
    connection.execute(QStringLiteral("DELETE FROM tblHistoryContext"));
    connection.execute(QStringLiteral("INSERT INTO tblHistoryContext (Id, Who, WindowName, Action) "
                                      "VALUES (1, ?, ?, ?)"),
                       {who(), action.window, action.action});
}

qint64 lastIssuedCode(Connection &connection) {
    if (Connection::isServer(connection.location())) { // no history triggers there yet
        const auto last = connection.readRow(QStringLiteral("SELECT max(Code) FROM tblHistory"));
        return last && !(*last)[0].isNull() ? (*last)[0].toLongLong() : 0;
    }
    // SQLite keeps it for a table with AUTOINCREMENT.
    RowBlock seq;
    seq.read(connection,
             QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'tblHistory'"), {});
    return seq.rowCount() > 0 ? seq.integer(0, 0) : 0;
}

QByteArray chainHash(const QByteArray &previous, const RowBlock &rows, int row, int first) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous);
    // Each field by its length, so no two rows' fields run into the same bytes.
    for (int c = first; c < first + kHashedCount; ++c) {
        if (rows.isNull(row, c)) {
            hash.addData(QByteArrayView("|-"));
            continue;
        }
        std::string_view text = rows.utf8(row, c);
        QByteArray number;
        if (text.empty()) { // a number, or an empty text
            number = rows.text(row, c).toUtf8();
            text = std::string_view(number.constData(), size_t(number.size()));
        }
        hash.addData(QByteArray("|") + QByteArray::number(qsizetype(text.size())) + ':');
        hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    return hash.result().toHex();
}

void seal(Connection &connection) {
    connection.execute(QStringLiteral("DELETE FROM tblHistoryContext"));
    // In slices, so that a large change made by another program is sealed in bounded memory.
    constexpr int kSlice = 10000;
    const QString unsealed =
        QStringLiteral("SELECT %1 FROM tblHistory WHERE Hash IS NULL ORDER BY Code LIMIT %2")
            .arg(QLatin1String(kHashedColumns))
            .arg(kSlice);
    QByteArray previous;
    bool first = true;
    for (;;) {
        RowBlock rows;
        rows.read(connection, unsealed, {});
        if (rows.rowCount() == 0) return;
        if (first) {
            RowBlock last;
            last.read(connection,
                      QStringLiteral("SELECT Hash FROM tblHistory WHERE Code < ? ORDER BY Code "
                                     "DESC LIMIT 1"),
                      {rows.integer(0, 0)});
            previous = last.rowCount() > 0 ? last.text(0, 0).toUtf8() : QByteArray();
            first = false;
        }
        for (int r = 0; r < rows.rowCount(); ++r) {
            previous = chainHash(previous, rows, r);
            connection.execute(QStringLiteral("UPDATE tblHistory SET Hash = ? WHERE Code = ?"),
                               {QString::fromLatin1(previous), rows.integer(r, 0)});
        }
        if (rows.rowCount() < kSlice) return;
    }
}

} // namespace data::history
