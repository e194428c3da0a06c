/*
 * Chains the history rows by SHA-256 hashes and notes once a day, outside the database, where that
 * chain stands. A write transaction runs beginWrite first, so that the triggers know its window
 * and action, and seal last, which reads the unhashed rows in Code order and feeds each one's hash
 * into the next through chainHash. tblHistorySeal carries the end of the chain from one seal to
 * the next. After a commit, anchorDay copies that end into a text file that readAnchors can parse
 * back.
 */
#include "data/History.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/RowBlock.h"
#include "data/WriteContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace data::history {

// The order is part of the hash: a column moved, added or dropped gives different hashes for rows
// already sealed. seal also relies on Code standing first, and kHashedCount must equal the number
// of names here.
const char *const kHashedColumns =
    "Code, At, Who, WindowName, Action, TableName, RowKey, CustomerID, Before, After";

QString who() {
    // Worked out once per process. The two-value arg fills both places in one pass, so a %2 inside
    // the login is left alone.
    static const QString name = [] {
        const passwd *user = ::getpwuid(::geteuid());
        const QString login = user ? QString::fromLocal8Bit(user->pw_name)
                                   : qEnvironmentVariable("USER", QStringLiteral("?"));
        return QStringLiteral("%1@%2").arg(login, QSysInfo::machineHostName());
    }();
    return name;
}

QString who(Connection &connection) {
    return connection.dialect().who(connection);
}

void beginWrite(Connection &connection) {
    for (const auto &[sql, parameters] : connection.dialect().contextStatements(writeContext()))
        connection.executeWithNext(sql, parameters);
}

qint64 lastSealed(Connection &connection) {
    const auto last = connection.readRow(QStringLiteral("SELECT Sealed FROM tblHistorySeal"));
    return last ? (*last)[0].toLongLong() : 0;
}

QByteArray chainHash(const QByteArray &previous, const HashedFields &fields) {
    // Hashed in one piece: the previous hash, then each field by its length, so that no two
    // rows' fields run into the same bytes.
    thread_local std::string bytes; // keeps its room from one row to the next
    // With an empty previous hash, the fields 12 and null become |2:12|- here. A null therefore
    // differs from an empty text, which gives |0: instead.
    bytes.assign(previous.constData(), size_t(previous.size()));
    for (const std::optional<std::string_view> &field : fields) {
        if (!field) {
            bytes.append("|-", 2);
            continue;
        }
        char length[24];
        length[0] = '|';
        // A 64-bit size has at most 20 digits, so the bar, the digits and the colon fit in 24
        // bytes; the end passed to to_chars keeps one byte for the colon.
        char *end = std::to_chars(length + 1, length + sizeof length - 1, field->size()).ptr;
        *end++ = ':';
        bytes.append(length, size_t(end - length)).append(*field);
    }
    // The digest's implementation looked up once, not at every row.
    static EVP_MD *const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[32];
    if (!sha256 || !context || !EVP_DigestInit_ex2(context.get(), sha256, nullptr) ||
        !EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) ||
        !EVP_DigestFinal_ex(context.get(), digest, nullptr))
        throw DatabaseError(QStringLiteral("O histórico não pôde ser selado: falta o SHA-256."));
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray hex(2 * sizeof digest, Qt::Uninitialized);
    for (size_t i = 0; i < sizeof digest; ++i) {
        hex[qsizetype(2 * i)] = kHex[digest[i] >> 4];
        hex[qsizetype(2 * i + 1)] = kHex[digest[i] & 0xf];
    }
    return hex;
}

QByteArray chainHash(const QByteArray &previous, const RowBlock &rows, int row, int first) {
    HashedFields fields;
    // Owns the texts made from numbers: fields holds only views, so these must live until the hash
    // is computed.
    std::array<QByteArray, kHashedCount> numbers;
    for (int c = first; c < first + kHashedCount; ++c) {
        if (rows.isNull(row, c)) continue;
        std::string_view text = rows.utf8(row, c);
        if (text.empty()) { // a number, or an empty text
            QByteArray &number = numbers[size_t(c - first)];
            number = rows.text(row, c).toUtf8();
            text = std::string_view(number.constData(), size_t(number.size()));
        }
        fields[size_t(c - first)] = text;
    }
    return chainHash(previous, fields);
}

qint64 seal(Connection &connection) {
    if (const QString clearing = connection.dialect().contextClearing(); !clearing.isEmpty())
        connection.execute(clearing);
    // Held to the commit: what is read next is what the seals before this one committed.
    const auto tail = connection.readRow(
        QStringLiteral("UPDATE tblHistorySeal SET Id = Id RETURNING Sealed, Hash"));
    if (!tail)
        throw DatabaseError(QStringLiteral("O histórico não tem o seu selo; nada foi gravado."));
    qint64 place = (*tail)[0].toLongLong();
    QByteArray previous = (*tail)[1].toString().toLatin1();
    // If Sealed is 41 and three rows wait, they take places 42, 43 and 44 and the return value is
    // 3.
    const qint64 first = place;
    // In slices, so that a large change made by another program is sealed in bounded memory.
    constexpr int kSlice = 1000;
    const QString unsealed =
        QStringLiteral("SELECT %1 FROM tblHistory WHERE Hash IS NULL ORDER BY Code LIMIT %2")
            .arg(QLatin1String(kHashedColumns))
            .arg(kSlice);
    // The same query moves on by itself, since each slice's UPDATE gives its rows a hash: 2500
    // rows are read as 1000, 1000 and 500, and the short slice ends the loop. With exactly 1000
    // rows, a second, empty read ends it.
    for (;;) {
        RowBlock rows;
        rows.read(connection, unsealed, {});
        const int n = rows.rowCount();
        if (n == 0) break;
        // One statement for the slice's rows, found by their rowid (the Code).
        QStringList values;
        QVariantList parameters;
        for (int r = 0; r < n; ++r) {
            // previous runs on across slices, so the rows must be hashed strictly in the order
            // read. The three parameters follow the order of the question marks: Code, hash,
            // place.
            previous = chainHash(previous, rows, r);
            values << QStringLiteral("(CAST(? AS BIGINT), ?, CAST(? AS BIGINT))");
            parameters << rows.integer(r, 0) << QString::fromLatin1(previous) << ++place;
        }
        connection.execute(QStringLiteral("UPDATE tblHistory SET Hash = v.column2, Sealed = "
                                          "v.column3 FROM (VALUES %1) AS v WHERE "
                                          "tblHistory.rowid = v.column1")
                               .arg(values.join(QStringLiteral(", "))),
                           parameters);
        if (n < kSlice) break;
    }
    // Written once after all the slices, in the same transaction as the rows' hashes, so that both
    // are committed or neither is.
    if (place != first)
        connection.execute(QStringLiteral("UPDATE tblHistorySeal SET Sealed = ?, Hash = ?"),
                           {place, QString::fromLatin1(previous)});
    return place - first;
}

QString anchorFile(const QString &databasePath, const QString &folder) {
    return QDir(folder).filePath(QFileInfo(databasePath).completeBaseName() +
                                 QStringLiteral(".ancoras"));
}

QString usualBackupsFolder(const QString &databasePath) {
    return QFileInfo(databasePath).absoluteDir().absoluteFilePath(QStringLiteral("backups"));
}

void appendAnchor(const QString &file, const Anchor &anchor) {
    // An empty hash is written as a dash so that the line keeps the three space-separated fields
    // readAnchors requires.
    const QByteArray line = anchor.dated.toString(Qt::ISODate).toLatin1() + ' ' +
                            QByteArray::number(anchor.place) + ' ' +
                            (anchor.hash.isEmpty() ? QByteArray("-") : anchor.hash) + '\n';
    // Appended in one write; made for its owner alone.
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // A short write counts as a failure, and fsync asks for the line to reach the disk before the
    // call returns.
    if (fd < 0 || ::write(fd, line.constData(), size_t(line.size())) != line.size() ||
        ::fsync(fd) != 0) {
        if (fd >= 0) ::close(fd);
        throw DatabaseError(
            QStringLiteral("O arquivo de âncoras \"%1\" não pôde ser gravado.").arg(file));
    }
    ::close(fd);
}

std::vector<Anchor> readAnchors(const QString &file) {
    std::vector<Anchor> anchors;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return anchors;
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine().trimmed().split(' ');
        if (fields.size() != 3) continue;
        Anchor a;
        bool number = false;
        a.dated = QDate::fromString(QString::fromLatin1(fields[0]), Qt::ISODate);
        a.place = fields[1].toLongLong(&number);
        a.hash = fields[2] == "-" ? QByteArray() : fields[2];
        if (a.dated.isValid() && number) anchors.push_back(a);
    }
    return anchors;
}

void anchorDay(Connection &connection) {
    static std::mutex guard;
    static std::map<QString, QDate> anchored; // the day each file was last anchored
    const QString path = connection.location();
    const QDate today = QDate::currentDate();
    // Held through the file work, so that two threads cannot both find the day missing and append
    // it twice.
    const std::lock_guard lock(guard);
    if (anchored[path] == today) return;
    const QString folder = usualBackupsFolder(path);
    const QString file = anchorFile(path, folder);
    const std::vector<Anchor> before = readAnchors(file);
    // Marked before the attempt, so that a failure is not tried again today by this process. The
    // check of the file's last anchor covers a program restarted on the same day.
    anchored[path] = today;
    if (!before.empty() && before.back().dated == today) return;
    try {
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto seal =
            connection.readRow(QStringLiteral("SELECT Sealed, Hash FROM tblHistorySeal"));
        if (!seal) return;
        appendAnchor(file, {(*seal)[0].toLongLong(), (*seal)[1].toString().toLatin1(), today});
    } catch (const Error &) {
        // The write is made; the next day's first write anchors again.
    }
}

} // namespace data::history
