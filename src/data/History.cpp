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

QByteArray chainHash(const QByteArray &previous, const RowBlock &rows, int row, int first) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous);
    // Each field by its length, so no two rows' fields run into the same bytes.
    for (int c = first; c < first + kHashedCount; ++c) {
        if (rows.isNull(row, c)) {
            hash.addData(QByteArrayView("|-"));
            continue;
        }
        const QByteArray text = rows.text(row, c).toUtf8();
        hash.addData(QByteArray("|") + QByteArray::number(text.size()) + ':');
        hash.addData(text);
    }
    return hash.result().toHex();
}

void seal(Connection &connection) {
    connection.execute(QStringLiteral("DELETE FROM tblHistoryContext"));
    RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT %1 FROM tblHistory WHERE Hash IS NULL ORDER BY Code")
                  .arg(QLatin1String(kHashedColumns)),
              {});
    if (rows.rowCount() == 0) return;
    RowBlock last;
    last.read(connection,
              QStringLiteral("SELECT Hash FROM tblHistory WHERE Code < ? ORDER BY Code DESC "
                             "LIMIT 1"),
              {rows.integer(0, 0)});
    QByteArray previous = last.rowCount() > 0 ? last.text(0, 0).toUtf8() : QByteArray();
    for (int r = 0; r < rows.rowCount(); ++r) {
        previous = chainHash(previous, rows, r);
        connection.execute(QStringLiteral("UPDATE tblHistory SET Hash = ? WHERE Code = ?"),
                           {QString::fromLatin1(previous), rows.integer(r, 0)});
    }
}

} // namespace data::history
