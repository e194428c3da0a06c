#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "books/Interest.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/WriteContext.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "reliability_helper.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <functional>

namespace {

// click() does nothing on a disabled button, so callers look at the state of the windows
// afterwards. The name must exist in the window, as the result of the search is used directly.
void click(QWidget *window, const char *name) {
    window->findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
}

QLineEdit *box(QWidget *window, const char *name) {
    return window->findChild<QLineEdit *>(QString::fromLatin1(name));
}

// The clerk's steps on one session of the program, each through the window that does it.
class Clerk {
public:
    // Holds references only, so the database and the main window must outlive the clerk.
    Clerk(TestDatabase &db, Main &frame, quint32 seed) : m_db(db), m_frame(frame), m_random(seed) {}

    // One step picked at random; returns what it did.
    QString step(int n);
    // Holds the messages of the latest step, since step() clears them when it begins.
    const MsgBoxCatcher &boxes() const { return m_boxes; }

private:
    QString post(int n);
    // A ledger row corrected through its window: its amount (now and then to 0), its customer,
    // or both; an interest credit's when asked for and there is one. Now and then the amount is
    // put in the other column first, which is refused with nothing written.
    QString correct(bool interestCredit = false);
    QString creditInterest();
    QString reverseInterest();
    // An interest operation as the interest window's button runs it; a refusal leaves nothing
    // written.
    QString interest(const char *button, const QString &did,
                     const std::function<books::InterestPosted()> &run);
    QString editCustomer(int n);
    // The step, failed when the customer window did not save it.
    QString saved(QWidget *customerWindow, const QString &did);
    QString deleteCustomer();
    QString proposeCode();

    // Read afresh on every call, because steps delete customers and change codes. The fixed order
    // makes the same random index pick the same customer when a seed is replayed.
    QStringList customers() {
        QStringList out;
        for (const QVariant &c : m_db.column("SELECT CustomerID FROM tblCustomers ORDER BY rowid"))
            out << c.toString();
        return out;
    }
    // The list must not be empty. For customers that holds because deleteCustomer stops at three.
    QString anyOf(const QStringList &list) { return list.at(m_random.bounded(int(list.size()))); }
    // The upper bound is excluded, so the whole part runs from 1 to 1999. About one amount in four
    // gets a half, such as "250,5".
    QString amount() {
        const QString whole = QString::number(m_random.bounded(1, 2000));
        return m_random.bounded(4) == 0 ? whole + QStringLiteral(",5") : whole;
    }
    // The customer window standing on that customer, in browse.
    QWidget *customerWindow(const QString &code);

    TestDatabase &m_db;
    Main &m_frame;
    QRandomGenerator m_random;
    MsgBoxCatcher m_boxes;
};

QString Clerk::step(int n) {
    m_boxes.clear();
    const int pick = m_random.bounded(100);
    if (pick < 30) return post(n);
    if (pick < 55) return correct();
    if (pick < 62) return correct(true);
    if (pick < 67) return creditInterest();
    if (pick < 70) return reverseInterest();
    if (pick < 90) return editCustomer(n);
    if (pick < 95) return deleteCustomer();
    return proposeCode();
}

QString Clerk::post(int n) {
    const bool deposit = m_random.bounded(3) != 0;
    const reliability::LoggedPosting p{deposit ? books::Kind::Deposit : books::Kind::Withdrawal,
                                       // Apart from the codes interest runs take meanwhile.
                                       QString::number(5000 + 100 * n), anyOf(customers()),
                                       data::Money::parse(amount())->tenThousandths(),
                                       QStringLiteral("MOV %1").arg(n)};
    QWidget *w = m_frame.openWindow(deposit ? QStringLiteral("frmDeposits")
                                            : QStringLiteral("frmWithdrawal"));
    reliability::typeVoucher(*w, p);
    if (w->findChild<QAbstractButton *>(QStringLiteral("cmdSave"))->isEnabled())
        QTest::qFail("the posting was not saved", __FILE__, __LINE__);
    return QStringLiteral("%1 %2 of %3")
        .arg(deposit ? "deposit" : "withdrawal",
             data::Money::fromTenThousandths(p.units).toString(), p.customerId);
}

QString Clerk::correct(bool interestCredit) {
    const QVariantList rows =
        m_db.column(interestCredit ? "SELECT Code FROM tblTransactions WHERE Mode = 'JUROS'"
                                   : "SELECT Code FROM tblTransactions");
    if (rows.isEmpty()) return QStringLiteral("no correction: no such row");
    const QString code = rows.at(m_random.bounded(int(rows.size()))).toString();
    QPointer<frmTransaction> w = new frmTransaction;
    w->Form_Load();
    w->DisplayTransaction(code);
    w->show();
    QString did = QStringLiteral("correction of row %1:").arg(code);
    const bool deposit = m_db.scalar("SELECT Kind FROM tblLedgerVouchers WHERE TransactionCode = ?",
                                     {code}) == QStringLiteral("Deposit");
    QLineEdit *side = box(w, deposit ? "txtDebit" : "txtCredit");
    QLineEdit *other = box(w, deposit ? "txtCredit" : "txtDebit");
    if (m_random.bounded(8) == 0) {
        const QByteArray file = m_db.bytes();
        other->setText(amount());
        click(w, "cmdSave");
        if (!w || !m_boxes.lastText().contains(QStringLiteral(" não leva valor em ")) ||
            m_db.bytes() != file)
            QTest::qFail(qPrintable(did + " amount in the other column was not refused: " +
                                    m_boxes.texts().join(" | ")),
                         __FILE__, __LINE__);
        other->setText(QStringLiteral("0"));
        did += QStringLiteral(" (other column refused)");
    }
    const int what = m_random.bounded(3);
    if (what != 1) {
        side->setText(m_random.bounded(6) == 0 ? QStringLiteral("0") : amount());
        did += QStringLiteral(" %1 %2").arg(side->objectName(), side->text());
    }
    if (what != 0) {
        box(w, "txtCustomerID")->setText(anyOf(customers()));
        did += QStringLiteral(" to %1").arg(box(w, "txtCustomerID")->text());
    }
    click(w, "cmdSave");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (w || !m_boxes.lastText().startsWith(QStringLiteral("Correção gravada.")))
        QTest::qFail(qPrintable(did + " not saved: " + m_boxes.texts().join(" | ")), __FILE__,
                     __LINE__);
    delete w;
    return did;
}

QString Clerk::interest(const char *button, const QString &did,
                        const std::function<books::InterestPosted()> &run) {
    const data::WriteContextScope scope(
        {QStringLiteral("frmInterest"), QString::fromLatin1(button)});
    const QByteArray file = m_db.bytes();
    try {
        const books::InterestPosted posted = run();
        return QStringLiteral("%1: run %2, %3 customers").arg(did, posted.run).arg(posted.count);
    } catch (const data::Error &refusal) {
        if (m_db.bytes() != file)
            QTest::qFail(qPrintable(did + " refused, yet written: " + refusal.message()), __FILE__,
                         __LINE__);
        return QStringLiteral("%1 refused: %2").arg(did, refusal.message());
    }
}

QString Clerk::creditInterest() {
    // Each run a month of its own, long ended, posted today: after every movement.
    const int runs = m_db.scalar("SELECT count(DISTINCT Run) FROM tblInterestRuns").toInt();
    const QDate from = QDate(2010, 1, 1).addMonths(runs);
    return interest(
        "cmdPost", QStringLiteral("interest of %1").arg(from.toString(Qt::ISODate)), [&] {
            return books::postInterest(*Mdl::cnDatabase, from, from.addMonths(1).addDays(-1),
                                       QDate::currentDate());
        });
}

QString Clerk::reverseInterest() {
    const QVariantList runs = m_db.column("SELECT DISTINCT Run FROM tblInterestRuns WHERE "
                                          "ReversedBy IS NULL ORDER BY Run");
    if (runs.isEmpty()) return QStringLiteral("no reversal: no run");
    const QString run = runs.at(m_random.bounded(int(runs.size()))).toString();
    return interest("cmdReverse", QStringLiteral("reversal of run %1").arg(run), [&] {
        return books::reverseInterest(*Mdl::cnDatabase, run, QDate::currentDate());
    });
}

QWidget *Clerk::customerWindow(const QString &code) {
    QWidget *w = m_frame.openWindow(QStringLiteral("frmCustomers"));
    if (!w->findChild<QAbstractButton *>(QStringLiteral("cmdEdit"))->isEnabled()) {
        // After a deletion "&Editar" comes back with the next "&Novo" and "&Cancelar".
        click(w, "cmdAdd");
        click(w, "cmdCancel");
    }
    // Walks from the first customer until the code shows. Nothing else ends the loop, so the code
    // must be one that the window lists.
    click(w, "cmdFirst");
    while (box(w, "txtCustomerID")->text() != code)
        click(w, "cmdNext");
    return w;
}

QString Clerk::editCustomer(int n) {
    const QString code = anyOf(customers());
    QWidget *w = customerWindow(code);
    click(w, "cmdEdit");
    QString did;
    if (m_random.bounded(2) == 0) {
        box(w, "txtOpeningBal")->setText(amount());
        did = QStringLiteral("opening of %1 to %2").arg(code, box(w, "txtOpeningBal")->text());
    } else {
        // Now and then a code some row of the file already carries: refused, nothing moves.
        const QVariantList used = m_db.column(
            "SELECT CustomerID FROM tblTransactions UNION SELECT CustomerID FROM tblBalances");
        // One code change in four picks a code already in use; the others get a new one from the
        // step number, such as 3000012 at step 12.
        const bool taken = m_random.bounded(4) == 0;
        const QString to = taken ? used.at(m_random.bounded(int(used.size()))).toString()
                                 : QString::number(3000000 + n);
        box(w, "txtCustomerID")->setText(to);
        did = QStringLiteral("code %1 to %2").arg(code, to);
        click(w, "cmdSave");
        // The code drawn may be the customer's own, which is no clash, so it must save like a new
        // one.
        if (to == code || !taken) return saved(w, did);
        if (!m_boxes.lastText().contains(QStringLiteral("já pertence")))
            QTest::qFail(qPrintable(did + " was not refused: " + m_boxes.texts().join(" | ")),
                         __FILE__, __LINE__);
        m_boxes.clear();
        // After the refusal the window is still editing. Putting the old code back lets the save
        // below succeed and leaves the window in browse for the next step.
        box(w, "txtCustomerID")->setText(code);
    }
    click(w, "cmdSave");
    return saved(w, did);
}

QString Clerk::saved(QWidget *customerWindow, const QString &did) {
    // A disabled Save button is the sign that the edit was stored.
    if (customerWindow->findChild<QAbstractButton *>(QStringLiteral("cmdSave"))->isEnabled())
        QTest::qFail(qPrintable(did + " not saved: " + m_boxes.texts().join(" | ")), __FILE__,
                     __LINE__);
    return did;
}

QString Clerk::deleteCustomer() {
    const QStringList all = customers();
    // Keeps at least three customers, so later postings and corrections have some to choose from.
    if (all.size() <= 3) return QStringLiteral("no deletion: few customers");
    const QString code = anyOf(all);
    click(customerWindow(code), "cmdDelete");
    return QStringLiteral("deletion of %1").arg(code);
}

QString Clerk::proposeCode() {
    QWidget *w = m_frame.openWindow(QStringLiteral("frmCustomers"));
    click(w, "cmdAdd");
    const QString proposed = box(w, "txtCustomerID")->text();
    // Cancelled after reading the code, so the proposal adds no customer.
    click(w, "cmdCancel");
    // Looks beyond the customer table, because a deleted customer's code can live on in balances,
    // ledger and vouchers. Handing it out again would give the old rows to the new customer.
    const QVariant used = m_db.scalar(
        "SELECT count(*) FROM (SELECT CustomerID FROM tblCustomers UNION ALL SELECT CustomerID "
        "FROM tblBalances UNION ALL SELECT CustomerID FROM tblTransactions UNION ALL SELECT "
        "CustomerID FROM tblDeposits UNION ALL SELECT CustomerID FROM tblWithdrawals) AS codes "
        "WHERE CustomerID = ?",
        {proposed});
    if (used.toInt() != 0)
        QTest::qFail(qPrintable("proposed code in use: " + proposed), __FILE__, __LINE__);
    return QStringLiteral("new customer proposed %1").arg(proposed);
}

// Each ledger row against its voucher through the link: one link a row, to a voucher of its
// kind with the same customer, account, narration, date and amount (a deposit's in Debit with
// its mode and cheque, a withdrawal's in Credit), every voucher linked once; a row of a customer
// that exists carries the customer's account number.
const char *const kLinkAudit = R"sql(
SELECT 'ledger row without one link: ' || t.Code FROM tblTransactions t
WHERE (SELECT count(*) FROM tblLedgerVouchers l WHERE l.TransactionCode = t.Code) <> 1
UNION ALL
SELECT 'ledger row and its voucher differ: ' || t.Code || ' ' || l.Kind || ' ' || l.VoucherID
FROM tblTransactions t JOIN tblLedgerVouchers l ON l.TransactionCode = t.Code
LEFT JOIN tblDeposits d ON l.Kind = 'Deposit' AND d.TransactionID = l.VoucherID
LEFT JOIN tblWithdrawals w ON l.Kind = 'Withdrawal' AND w.TransactionID = l.VoucherID
WHERE NOT coalesce(CASE l.Kind
    WHEN 'Deposit' THEN d.CustomerID = t.CustomerID AND d.AccountNo = t.AccountNo
        AND d.Narration = t.Narration AND d.Dated = t.Dated AND d.AmountDeposited = t.Debit
        AND t.Credit = 0 AND d.Mode = t.Mode AND d.CheckNO = t.CheckNO
    WHEN 'Withdrawal' THEN w.CustomerID = t.CustomerID AND w.AccountNo = t.AccountNo
        AND w.Narration = t.Narration AND w.Dated = t.Dated AND w.AmountWithdrawn = t.Credit
        AND t.Debit = 0 END, false)
UNION ALL
SELECT 'voucher without one link: ' || k.Kind || ' ' || k.TransactionID
FROM (SELECT 'Deposit' AS Kind, TransactionID FROM tblDeposits
      UNION ALL SELECT 'Withdrawal', TransactionID FROM tblWithdrawals) k
WHERE (SELECT count(*) FROM tblLedgerVouchers l WHERE l.Kind = k.Kind
       AND l.VoucherID = k.TransactionID) <> 1
UNION ALL
SELECT 'ledger row not on its customer''s account: ' || t.Code FROM tblTransactions t
JOIN tblCustomers c ON c.CustomerID = t.CustomerID WHERE t.AccountNo <> c.AccountNo
)sql";

// The audit, less the balance rows that deleted customers leave with their history, and with
// vouchers paired to their ledger rows through the link instead of by their values (a moved
// interest credit may look like the credit of the customer it moved to).
QStringList violations(TestDatabase &db) {
    QStringList out = reliability::ledgerViolations(db);
    out.removeIf([](const QString &line) {
        return line.startsWith(QStringLiteral("balance row without its customer")) ||
               line.startsWith(QStringLiteral("vouchers and ledger rows do not pair"));
    });
    for (const QVariant &line : db.column(QString::fromLatin1(kLinkAudit)))
        out << line.toString();
    return out;
}

} // namespace

class tst_books_invariant : public QObject {
    Q_OBJECT
private slots:
    void every_step_through_the_windows_keeps_the_books();
};

void tst_books_invariant::every_step_through_the_windows_keeps_the_books() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "0", "6");
    for (int c = 1; c <= 6; ++c)
        db.addCustomer(QString::number(2004000 + c), "CLIENTE", QStringLiteral("AC%1").arg(c));
    db.exec("UPDATE tblCustomers SET ContactTitle = 'Sr.', IDNO = '12345678', Address = 'Rua A', "
            "PostalCode = '12345', Location = 'PORTO', PhoneNo = '(021)-98765432', MobileNo = "
            "'(0912)-(654321)', Email = 'a@b.pt', DateJoined = '2004-11-01'");
    Main *frame = reliability::startSession(db.path());
    QVERIFY(frame);
    frame->Toolbar1_ButtonClick(1);
    QVERIFY(frame->openWindow(QStringLiteral("frmCustomers")));
    // A failing run is replayed with its printed seed in CAIXOLO_INVARIANT_SEED.
    bool given = false;
    const quint32 wanted = qEnvironmentVariable("CAIXOLO_INVARIANT_SEED").toUInt(&given);
    const quint32 seed = given ? wanted : QRandomGenerator::global()->generate();
    std::printf("reliability: invariant seed %u\n", seed);
    Clerk clerk(db, *frame, seed);
    const int steps = reliability::count("invariant steps", 500, 1500);
    for (int n = 1; n <= steps; ++n) {
        const QString did = clerk.step(n);
        if (qEnvironmentVariableIsSet("CAIXOLO_INVARIANT_TRACE"))
            std::printf("%d %s | %s\n", n, qPrintable(did),
                        qPrintable(clerk.boxes().texts().join(" | ")));
        if (QTest::currentTestFailed()) break;
        const QStringList wrong = violations(db);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("step %1 (%2): %3")
                                                 .arg(n)
                                                 .arg(did, wrong.join(QStringLiteral("; ")))));
    }
    // Every step left its history rows sealed in one unbroken chain.
    QCOMPARE(reliability::historyFindings(db), QStringList());
    QVERIFY(db.count("tblHistory") > steps);
    // Each row the program wrote names the window and button it came from.
    QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE Who IS NOT NULL AND (WindowName = '' "
                       "OR Action = '')")
                 .toInt(),
             0);
    delete frame;
}

QTEST_MAIN(tst_books_invariant)
#include "tst_books_invariant.moc"
