/*
 * Turns an SQLite result code into the message a clerk reads. The QSqlError path takes the code
 * and the engine's words out of the error and hands them to failureText, which picks a sentence by
 * kind of error, fills in the file and appends those words. Nothing is thrown here: the finished
 * DatabaseError is returned to the caller.
 */
#include "data/sqlite/FailureText.h"

#include <QDir>
#include <QSqlError>
#include <sqlite3.h>

namespace data {

// One sentence for what went wrong with the file and what the clerk can do; SQLite's own words
// follow in parentheses for a technician.
QString failureText(int code, const QString &path, const QString &engineText) {
    const QString file = QDir::toNativeSeparators(path);
    QString sentence;
    // The low byte of an extended code is its primary code, so one case serves a whole family: 266
    // (SQLITE_IOERR_READ) gives 10, SQLITE_IOERR. Unmasked, it would fall to the default.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        sentence = QStringLiteral("o arquivo \"%1\" está em uso por outro programa; tente de novo");
        break;
    case SQLITE_FULL:
        sentence = QStringLiteral("o disco onde está o arquivo \"%1\" está cheio; libere espaço "
                                  "no disco e tente de novo");
        break;
    case SQLITE_IOERR:
        sentence = QStringLiteral("o disco não conseguiu ler ou gravar o arquivo \"%1\"; verifique "
                                  "o disco ou a pasta de rede e tente de novo");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        sentence = QStringLiteral("o arquivo \"%1\" está danificado; feche o Caixolo e restaure "
                                  "uma cópia de segurança");
        break;
    case SQLITE_CANTOPEN:
        sentence = QStringLiteral("o arquivo \"%1\" não pôde ser aberto; verifique se ele e a sua "
                                  "pasta existem e se você tem permissão para usá-los");
        break;
    case SQLITE_READONLY:
        sentence = QStringLiteral("o arquivo \"%1\" ou a sua pasta é somente leitura; peça "
                                  "permissão de gravação e tente de novo");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        sentence = QStringLiteral("o acesso ao arquivo \"%1\" foi negado; peça permissão e tente "
                                  "de novo");
        break;
    case SQLITE_NOMEM:
        sentence = QStringLiteral("falta memória para usar o arquivo \"%1\"; feche outras janelas "
                                  "ou programas e tente de novo");
        break;
    case SQLITE_CONSTRAINT:
        // Compares the whole code, since the mask dropped the cause: 2067
        // (SQLITE_CONSTRAINT_UNIQUE) arrives here as 19, like every other constraint.
        sentence = code == SQLITE_CONSTRAINT_UNIQUE
                       ? QStringLiteral("o arquivo \"%1\" já tem um registro com o mesmo código; "
                                        "use outro código")
                       : QStringLiteral("o arquivo \"%1\" não aceita um dos valores; confira os "
                                        "dados e tente de novo");
        break;
    default:
        sentence = QStringLiteral("o arquivo \"%1\" recusou a operação; tente de novo e, se o erro "
                                  "continuar, chame o suporte");
        break;
    }
    // Both texts go in through one arg call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2).").arg(sentence.arg(file), engineText);
}

// The failure of a Qt SQL statement or connection, in the clerk's words.
DatabaseError failure(const QString &what, const QString &path, const QSqlError &error) {
    const QString engineText = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // A native code that is empty or not a number becomes 0 and gets the default sentence.
    return DatabaseError(QStringLiteral("%1: %2").arg(
        what, failureText(error.nativeErrorCode().toInt(), path, engineText)));
}

} // namespace data
