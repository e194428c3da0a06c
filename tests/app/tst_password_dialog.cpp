#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "data/Mdl.h"

#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// Answers the server's password dialog each time it shows, with the next of the answers typed
// into its box and Enter, or Escape for a null one; records what the dialog showed.
class PasswordTyper : public QObject {
public:
    struct Shown {
        QString label;
        QLineEdit::EchoMode echo;
        QString boxText; // before typing
    };

    explicit PasswordTyper(QStringList answers) : m_answers(std::move(answers)) {
        qApp->installEventFilter(this);
    }
    ~PasswordTyper() override { qApp->removeEventFilter(this); }
    const std::vector<Shown> &shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *dialog = qobject_cast<QInputDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog ||
            dialog->objectName() != QLatin1String("dlgServerPassword"))
            return false;
        auto *box = dialog->findChild<QLineEdit *>();
        m_shown.push_back({dialog->findChild<QLabel *>()->text(), box->echoMode(), box->text()});
        const QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        QTimer::singleShot(0, box, [box, answer] {
            if (answer.isNull()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(box, answer);
            QTest::keyClick(box, Qt::Key_Return);
        });
        return false;
    }

private:
    QStringList m_answers;
    std::vector<Shown> m_shown;
};

QStringList g_logged;

void keepLogged(QtMsgType, const QMessageLogContext &, const QString &text) {
    g_logged << text;
}

} // namespace

// A server that wants a password the machine does not hold: the program asks for it in its
// dialog as it starts, connects with what the clerk types and never shows, logs or keeps it.
class tst_password_dialog : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void the_program_asks_for_the_servers_password_and_never_tells_it_data();
    void the_program_asks_for_the_servers_password_and_never_tells_it();
};

void tst_password_dialog::the_program_asks_for_the_servers_password_and_never_tells_it_data() {
    QTest::addColumn<QStringList>("answers"); // a null one cancels
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("told");
    const QString right = QStringLiteral("Senha-Certa-42");
    QTest::newRow("the right password") << QStringList{right} << true << QString();
    QTest::newRow("a wrong one, asked again, then the right one")
        << QStringList{QStringLiteral("errada-1"), right} << true << QString();
    QTest::newRow("cancelled") << QStringList{QString()} << false
                               << QStringLiteral("A conexão com o servidor de banco de dados %1 "
                                                 "foi cancelada.");
    QTest::newRow("wrong each time")
        << QStringList{QStringLiteral("errada-1"), QStringLiteral("errada-2"),
                       QStringLiteral("errada-3")}
        << false << QStringLiteral("O servidor de banco de dados %1 não pôde ser alcançado");
}

void tst_password_dialog::the_program_asks_for_the_servers_password_and_never_tells_it() {
    QFETCH(QStringList, answers);
    QFETCH(bool, opens);
    QFETCH(QString, told);
    const QUrl uri(TestDatabase::newPasswordDatabase(QStringLiteral("Senha-Certa-42")));
    const QString server =
        QStringLiteral("%1:%2%3").arg(uri.host()).arg(uri.port()).arg(uri.path());

    g_logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepLogged);
    MsgBoxCatcher boxes;
    PasswordTyper typer(answers);
    std::unique_ptr<Main> frame(startCaixolo(uri.toString()));
    qInstallMessageHandler(before);

    QCOMPARE(bool(frame), opens);
    // Asked once a try, not again for each connection the program opens to the database.
    QCOMPARE(int(typer.shown().size()), int(answers.size()));
    for (size_t i = 0; i < typer.shown().size(); ++i) {
        const auto &shown = typer.shown()[i];
        QCOMPARE(shown.echo, QLineEdit::Password);
        QCOMPARE(shown.boxText, QString()); // nothing typed before is offered again
        // Asked again, the clerk is told the last one was refused.
        QCOMPARE(shown.label,
                 (i == 0 ? QStringLiteral("Senha do servidor de banco de dados %1:")
                         : QStringLiteral("O servidor de banco de dados %1 não aceitou a senha. "
                                          "Digite-a de novo:"))
                     .arg(server));
    }
    if (opens) {
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(Mdl::cnDatabase->readRow(QStringLiteral("SELECT current_user"))->front(),
                 QVariant(QStringLiteral("caixolo_password")));
    } else {
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.lastText().startsWith(told.arg(server)), qPrintable(boxes.lastText()));
    }
    // What was typed is nowhere: not in a message, the log, the dialog's words or the settings.
    QStringList seen = boxes.texts() + g_logged;
    for (const auto &shown : typer.shown())
        seen << shown.label;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDirIterator settings(config, QDir::Files, QDirIterator::Subdirectories);
    while (!config.isEmpty() && settings.hasNext()) {
        QFile file(settings.next());
        if (file.open(QIODevice::ReadOnly)) seen << QString::fromUtf8(file.readAll());
    }
    for (const QString &typed : answers)
        if (!typed.isEmpty())
            for (const QString &text : seen)
                QVERIFY2(!text.contains(typed), qPrintable(text));
    frame.reset();
    Mdl::ReleaseDatabase();
}

QTEST_MAIN(tst_password_dialog)
#include "tst_password_dialog.moc"
