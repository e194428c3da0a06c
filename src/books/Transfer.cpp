/*
 * Moves an amount from one customer to another as a withdrawal and a deposit, each with its ledger
 * row and balance update, tied together by a row in tblTransfers. Transfer and ReverseTransfer
 * both end in post, which checks the order, locks the two balances, picks fresh codes and writes
 * the rows in one transaction, starting over when a code turns out to be taken. A reversal is the
 * same transfer with the sides swapped and ReversesID set. Other functions start from stored rows,
 * to find the transfer behind a ledger row or tell whether it can be reversed.
 */
#include "books/Transfer.h"

#include "books/CashSession.h"
#include "books/Ledger.h"
#include "books/VoucherLink.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/LedgerVouchers.h"

#include <QLocale>
#include <algorithm>
#include <limits>

namespace books {

namespace {

using data::Money;

QString sql(const char *text) {
    return QString::fromUtf8(text).trimmed();
}

const QString kFrom = QStringLiteral("FromCustomerID");
const QString kTo = QStringLiteral("ToCustomerID");
const QString kAmount = QStringLiteral("Amount");

// Only a positive amount passes, since a negative one would turn the transfer round. Reversals
// come through here too, with the stored amount written out as text.
Money amountOf(const QString &text) {
    const auto amount = Money::parse(text);
    if (!amount)
        throw Refusal(kAmount, QStringLiteral("O valor da transferência \"%1\" não é um valor "
                                              "válido. Nada foi gravado.")
                                   .arg(text.trimmed()));
    if (*amount <= Money())
        throw Refusal(kAmount, QStringLiteral("O valor da transferência deve ser maior que zero. "
                                              "Nada foi gravado."));
    return *amount;
}

// The customer's account number and balance, the balance row held to the transaction's end.
struct Account {
    QString accountNo;
    Money balance;
};

// No row means an unknown customer; a row with a NULL balance means a customer without a balance
// row. The field is passed in because the locking order, not the side of the transfer, decides
// which customer is read first.
Account lockedAccount(data::Connection &connection, const QString &customer, const QString &field) {
    const auto row = connection.readRow(
        QStringLiteral("SELECT c.AccountNo, (SELECT b.Balance FROM tblBalances b WHERE "
                       "b.CustomerID = ?1%1) FROM tblCustomers c WHERE c.CustomerID = ?1")
            .arg(connection.dialect().lockingClause()),
        {customer});
    if (!row)
        throw Refusal(field, QStringLiteral("O cliente \"%1\" não está cadastrado. Nada foi "
                                            "gravado.")
                                 .arg(customer));
    const auto balance = storedMoney((*row)[1], customer, QStringLiteral("Balance"));
    if (!balance)
        throw Refusal(field, QStringLiteral("O cliente \"%1\" não tem saldo registrado. Nada foi "
                                            "gravado.")
                                 .arg(customer));
    return {(*row)[0].toString(), *balance};
}

// The code after the last row's of the table, or after the seed; the first free one from there.
QString nextFreeCode(data::Connection &connection, const QString &table, const QString &column) {
    constexpr qint64 kSeed = 1000;
    // The search starts from the row with the highest rowid, not from the highest code: after 1042
    // it begins at 1043, and in an empty table at 1001.
    const auto last = connection.readRow(
        QStringLiteral("SELECT %2 FROM %1 ORDER BY rowid DESC LIMIT 1").arg(table, column));
    qint64 code = kSeed;
    if (last) {
        // A last code that is not a whole number has no successor, so the largest all-digit code
        // of up to nine digits serves instead; that length keeps it within 32 bits. With no such
        // code max is NULL, read as 0, and the seed wins.
        if (const auto whole = wholeCode((*last)[0].toString()))
            code = whole->toLongLong();
        else if (const auto largest = connection.readRow(
                     QStringLiteral("SELECT max(CAST(%2 AS BIGINT)) FROM %1 WHERE %3 AND "
                                    "length(%2) <= 9")
                         .arg(table, column, connection.dialect().digitsOnly(column))))
            code = std::max(kSeed, (*largest)[0].toLongLong());
    }
    // Codes already in use are stepped over: with 1043 taken and 1044 free, 1044 is returned. The
    // search ends after 1000 tries or past the largest 32-bit integer. The code is not reserved,
    // so on a server another clerk can still take it before the insert.
    for (int tries = 0; tries < 1000; ++tries) {
        ++code;
        if (code > std::numeric_limits<qint32>::max()) break;
        const QString text = QString::number(code);
        if (!connection.readRow(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column),
                                {text}))
            return text;
    }
    throw data::DatabaseError(
        QStringLiteral("Não há um código livre em %1. Nada foi gravado.").arg(table));
}

struct Side {
    QString customer;
    Account account;
    QString narration;
};

// The writes of one transfer, in one round trip to a server.
std::vector<data::Connection::Statement>
transferRows(data::Connection &connection, const Transferred &t, const Side &from, const Side &to,
             Money amount, const QDate &dated, const QVariant &reverses) {
    const QVariant amountValue = QVariant::fromValue(amount);
    const QVariant zero = QVariant::fromValue(Money());
    const QString mode = QString::fromUtf8(kTransferMode);
    const QString none = QStringLiteral("N/A");
    const QString ledgerSql = sql(R"sql(
INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, CheckNO, Dated, Debit, Mode, Credit,
Balance) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql");
    const QString balanceSql = QStringLiteral("UPDATE tblBalances SET Balance = ? WHERE "
                                              "CustomerID = ?");
    // Positions matter: 0 to 3 are the sender's voucher, ledger row, link and balance, 4 to 7 the
    // receiver's in the same order, 8 the transfer itself. post checks the counts at 3 and 7. Each
    // link follows the voucher and ledger row it joins. The sender's ledger amount is a credit and
    // the receiver's a debit, as for a plain withdrawal and deposit.
    return {
        {sql(R"sql(
INSERT INTO tblWithdrawals (TransactionID, CustomerID, AccountNo, Narration, AmountWithdrawn, Dated)
VALUES (?, ?, ?, ?, ?, ?)
)sql"),
         {t.withdrawalId, from.customer, from.account.accountNo, from.narration, amountValue,
          dated}},
        {ledgerSql,
         {from.customer, from.account.accountNo, from.narration, none, dated, zero, mode,
          amountValue, QVariant::fromValue(t.fromBalance)}},
        linkToLedgerRow(connection, Kind::Withdrawal, t.withdrawalId),
        {balanceSql, {QVariant::fromValue(t.fromBalance), from.customer}},
        {sql(R"sql(
INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, AmountDeposited, Mode,
CheckNO, Dated) VALUES (?, ?, ?, ?, ?, ?, ?, ?)
)sql"),
         {t.depositId, to.customer, to.account.accountNo, to.narration, amountValue, mode, none,
          dated}},
        {ledgerSql,
         {to.customer, to.account.accountNo, to.narration, none, dated, amountValue, mode, zero,
          QVariant::fromValue(t.toBalance)}},
        linkToLedgerRow(connection, Kind::Deposit, t.depositId),
        {balanceSql, {QVariant::fromValue(t.toBalance), to.customer}},
        {QStringLiteral("INSERT INTO tblTransfers (TransferID, WithdrawalID, DepositID, "
                        "ReversesID) VALUES (?, ?, ?, ?)"),
         {t.transferId, t.withdrawalId, t.depositId, reverses}},
    };
}

// The refusal of a reversal of a transfer that another clerk reversed since it was shown.
Refusal reversedMeanwhile(const QString &transferId) {
    return Refusal(QStringLiteral("TransferID"),
                   QStringLiteral("A transferência %1 acabou de ser estornada por outro caixa.")
                       .arg(transferId));
}

// Customer 7 with account 55 and the narration " aluguel " give "TRANSFERÊNCIA PARA 7 (CONTA 55):
// ALUGUEL"; a blank narration leaves out the colon and what follows.
QString sideNarration(const char *direction, const QString &other, const QString &accountNo,
                      const QString &narration) {
    QString text =
        QStringLiteral("%1 %2 (CONTA %3)").arg(QString::fromUtf8(direction), other, accountNo);
    if (!narration.trimmed().isEmpty()) text += QStringLiteral(": ") + narration.trimmed();
    return text.toUpper();
}

Transferred post(data::Connection &connection, const TransferOrder &order,
                 const QVariant &reverses) {
    const Money amount = amountOf(order.amount);
    const QString from = order.fromCustomerId.trimmed(), to = order.toCustomerId.trimmed();
    if (from.isEmpty())
        throw Refusal(kFrom, QStringLiteral("Informe o cliente de onde sai o valor."));
    if (to.isEmpty()) throw Refusal(kTo, QStringLiteral("Informe o cliente que recebe o valor."));
    // Both new balances are computed from balances read beforehand, so with one customer on both
    // sides the second update would overwrite the first: moving 30 from 100 to itself would leave
    // 130.
    if (from == to)
        throw Refusal(kTo, QStringLiteral("A transferência precisa de dois clientes diferentes: "
                                          "o cliente %1 está nos dois lados. Nada foi gravado.")
                               .arg(from));
    if (!order.dated.isValid())
        throw Refusal(QStringLiteral("Dated"),
                      QStringLiteral("A data da transferência não é válida. Nada foi gravado."));

    return retried(connection, [&]() -> Transferred {
        // Another clerk's transfer may take the same next code first: then again from the start.
        for (int attempt = 1;; ++attempt) {
            // The transaction lives inside the try, so it has ended before the handler runs, and
            // the next attempt opens a new one and reads balances and codes again.
            try {
                data::Connection::WriteTransaction transaction(connection);
                // The two balance rows in the order of their codes, whichever way money goes.
                const bool fromFirst = from < to;
                // A fixed order keeps two opposite transfers from blocking each other: 7 to 9 and
                // 9 to 7 both lock 7 first, so the later one waits instead of holding 9 while it
                // wants 7.
                const Account first =
                    lockedAccount(connection, fromFirst ? from : to, fromFirst ? kFrom : kTo);
                const Account second =
                    lockedAccount(connection, fromFirst ? to : from, fromFirst ? kTo : kFrom);
                const Side fromSide{from, fromFirst ? first : second,
                                    sideNarration("TRANSFERÊNCIA PARA", to,
                                                  (fromFirst ? second : first).accountNo,
                                                  order.narration)};
                const Side toSide{to, fromFirst ? second : first,
                                  sideNarration("TRANSFERÊNCIA DE", from,
                                                (fromFirst ? first : second).accountNo,
                                                order.narration)};
                // A reversal written meanwhile by another clerk; on a server one still being
                // written is met by the unique ReversesID below.
                if (!reverses.isNull() &&
                    connection.readRow(QStringLiteral("SELECT 1 FROM tblTransfers WHERE "
                                                      "ReversesID = ?"),
                                       {reverses}))
                    throw reversedMeanwhile(reverses.toString());
                // Checked only now because the narrations include the account numbers just read
                // and are longer than what the clerk typed.
                checkLengths(QStringLiteral("tblTransactions"),
                             {{"Narration", fromSide.narration}, {"Narration", toSide.narration}});
                Transferred t;
                const auto fromBalance = fromSide.account.balance.minus(amount);
                const auto toBalance = toSide.account.balance.plus(amount);
                if (!fromBalance || !toBalance)
                    throw Refusal(kAmount, QStringLiteral("O valor da transferência levaria um "
                                                          "saldo além do limite que o sistema "
                                                          "registra. Nada foi gravado."));
                t.fromBalance = *fromBalance;
                t.toBalance = *toBalance;
                // A question rather than a final refusal: with 100 stored, an order of 130 throws
                // BelowZero with -30 unless belowZeroAgreed is set. Going ahead takes a new call,
                // which reads the balances anew, so the balance posted may differ from the one
                // agreed to.
                if (t.fromBalance < Money() && !order.belowZeroAgreed)
                    throw BelowZero(QStringLiteral("A transferência deixa o saldo do cliente %1 "
                                                   "negativo (%2). Transferir assim mesmo?")
                                        .arg(from, t.fromBalance.toString()),
                                    t.fromBalance);
                t.withdrawalId = nextFreeCode(connection, QStringLiteral("tblWithdrawals"),
                                              QStringLiteral("TransactionID"));
                t.depositId = nextFreeCode(connection, QStringLiteral("tblDeposits"),
                                           QStringLiteral("TransactionID"));
                t.transferId = nextFreeCode(connection, QStringLiteral("tblTransfers"),
                                            QStringLiteral("TransferID"));
                auto writes =
                    transferRows(connection, t, fromSide, toSide, amount, order.dated, reverses);
                // Both vouchers go to the same session. Their links are added behind the nine
                // fixed writes so that positions 3 and 7 stay the balance updates.
                if (const auto session =
                        cash::postingSession(connection, order.drawer == Drawer::Required)) {
                    writes.push_back(
                        cash::linkToSession(*session, Kind::Withdrawal, t.withdrawalId));
                    writes.push_back(cash::linkToSession(*session, Kind::Deposit, t.depositId));
                }
                const std::vector<int> changed = connection.executeAll(writes);
                if (changed[3] != 1 || changed[7] != 1)
                    throw data::DatabaseError(QStringLiteral("Os saldos da transferência não "
                                                             "puderam ser atualizados. Nada foi "
                                                             "gravado."));
                transaction.commit();
                return t;
            } catch (const data::DuplicateError &) {
                // The fourth duplicate in a row is passed on. So is one met while an enclosing
                // transaction is still open, since the next attempt would run inside it and not
                // start afresh. A duplicate ReversesID is normally settled on the next attempt,
                // where the query above finds the other reversal and throws.
                if (attempt == 4 || connection.inTransaction()) throw;
            }
        }
    });
}

} // namespace

Transferred Transfer(data::Connection &connection, const TransferOrder &order) {
    return post(connection, order, QVariant());
}

// Two cases give no transfer: a ledger row without a linked voucher, and the voucher of a plain
// deposit or withdrawal. The kind picks the column because deposit and withdrawal codes come from
// separate tables, and 1001 may exist in both.
std::optional<QString> transferOfLedgerRow(data::Connection &connection, qint64 code) {
    const auto voucher = linkedVoucher(connection, code);
    if (!voucher) return std::nullopt;
    const auto row = connection.readRow(
        QStringLiteral("SELECT TransferID FROM tblTransfers WHERE %1 = ?")
            .arg(QLatin1String(voucher->kind == Kind::Deposit ? "DepositID" : "WithdrawalID")),
        {voucher->voucherId});
    if (!row) return std::nullopt;
    return (*row)[0].toString();
}

// Reads the transfer through its two vouchers: the sender comes from the withdrawal, the receiver
// from the deposit. The inner joins make a transfer lacking either voucher count as not recorded.
// The answer can be outdated by the time a reversal is written, so post looks for another reversal
// again inside its transaction.
TransferShown reversibleTransfer(data::Connection &connection, const QString &transferId) {
    const QString field = QStringLiteral("TransferID");
    const auto row = connection.readRow(sql(R"sql(
SELECT w.CustomerID, d.CustomerID, d.AmountDeposited, w.Dated, t.ReversesID,
       (SELECT r.TransferID FROM tblTransfers r WHERE r.ReversesID = t.TransferID)
FROM tblTransfers t
JOIN tblWithdrawals w ON w.TransactionID = t.WithdrawalID
JOIN tblDeposits d ON d.TransactionID = t.DepositID
WHERE t.TransferID = ?
)sql"),
                                        {transferId});
    if (!row)
        throw Refusal(field,
                      QStringLiteral("A transferência %1 não está gravada.").arg(transferId));
    if (!(*row)[4].isNull())
        throw Refusal(field, QStringLiteral("A transferência %1 já é o estorno da transferência "
                                            "%2: não se estorna um estorno.")
                                 .arg(transferId, (*row)[4].toString()));
    if (!(*row)[5].isNull())
        throw Refusal(field, QStringLiteral("A transferência %1 já foi estornada pela "
                                            "transferência %2.")
                                 .arg(transferId, (*row)[5].toString()));
    TransferShown shown{transferId, (*row)[0].toString(), (*row)[1].toString(), Money(),
                        (*row)[3].toDate()};
    shown.amount = storedMoney((*row)[2], shown.fromCustomerId, QStringLiteral("AmountDeposited"))
                       .value_or(Money());
    return shown;
}

Transferred ReverseTransfer(data::Connection &connection, const QString &transferId,
                            const Reversal &reversal) {
    const QDate &dated = reversal.dated;
    const TransferShown original = reversibleTransfer(connection, transferId);
    // The same day is allowed. An invalid date passes here and is refused by post with its own
    // message.
    if (dated.isValid() && original.dated.isValid() && dated < original.dated)
        throw Refusal(
            QStringLiteral("Dated"),
            QStringLiteral("O estorno não pode ter data anterior à da transferência %1 "
                           "(%2). Nada foi gravado.")
                .arg(transferId, QLocale().toString(original.dated, QLocale::ShortFormat)));
    TransferOrder back;
    back.fromCustomerId = original.toCustomerId;
    back.toCustomerId = original.fromCustomerId;
    // The amount goes back to text because post parses it like a typed one, so toString has to
    // write what Money::parse can read.
    back.amount = original.amount.toString();
    back.narration = QStringLiteral("ESTORNO DA TRANSFERÊNCIA %1").arg(transferId);
    back.dated = dated;
    back.belowZeroAgreed = reversal.belowZeroAgreed;
    back.drawer = reversal.drawer;
    try {
        // post has already repeated its attempts on taken codes, so a duplicate that still gets
        // out is reported as another clerk's reversal of the same transfer, which the unique
        // ReversesID stops.
        return post(connection, back, transferId);
    } catch (const data::DuplicateError &) {
        throw reversedMeanwhile(transferId);
    }
}

// Returns quietly when the row belongs to no transfer, so a correction can call it first as a
// guard. Changing one side alone would leave the two sides of the transfer disagreeing.
void refuseTransferSide(data::Connection &connection, qint64 ledgerCode) {
    if (const auto transfer = transferOfLedgerRow(connection, ledgerCode))
        throw Refusal(QStringLiteral("Code"),
                      QStringLiteral("Este lançamento é um dos lados da transferência %1 e não "
                                     "pode ser corrigido sozinho. Para desfazê-la, use "
                                     "\"Estornar transferência\" na linha da lista de "
                                     "transações. Nada foi gravado.")
                          .arg(*transfer));
}

} // namespace books
