/*
 * Shows account types one row at a time and lets the user browse, add and edit them. Rows come
 * from the cursor Mdl::rsAccTypes, which other windows share, so m_shown remembers the row on
 * display and the cursor is put back on it before a move or a rewrite. m_state decides which
 * buttons work and whether a save adds or rewrites. Form_Load must run before any button is used,
 * as it opens the database and shows the first row. A save checks the code and both numbers before
 * it writes anything.
 */
#include "forms/acctypes/frmAccTypes.h"

#include "books/AccountTypeStore.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/NextCode.h"
#include "forms/entry/FieldOps.h"
#include "forms/entry/Navigation.h"
#include "toolkit/Colours.h"
#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <cmath>

namespace {

constexpr qint32 kCodeSeed = 1000;

} // namespace

frmAccTypes::frmAccTypes(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmAccTypes"));
    setWindowTitle(QStringLiteral("Tipos de Contas"));
    // Closing destroys the window, so it must be created with new and not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(toolkit::twips(5535), toolkit::twips(3180));
    buildControls();
    connectHandlers();
    // Needs the text boxes, so it comes after buildControls.
    Mdl::LimitTextBoxes(this, QStringLiteral("tblAccTypes"));
}

void frmAccTypes::buildControls() {
    // These arrays run in parallel, one index for each field: a new field needs an entry in each,
    // a larger size, a member assigned below and a binding.
    const std::array<const char *, 5> captions = {
        "Cod. Conta:", "Nome Conta:", "Descrição:", "Taxa Juros:", "Saldo Min.:"};
    const std::array<const char *, 5> names = {"txtAccountID", "txtAccountName", "txtDescription",
                                               "txtInterestRate", "txtMinBalance"};
    const std::array<int, 5> widths = {1335, 3375, 3375, 1455, 1935};
    const std::array<int, 5> tops = {255, 630, 1020, 1395, 1770};
    std::array<QLineEdit *, 5> boxes{};
    // For i = 1 the label spans 90 to 1260 twips and its box starts at 1350, both at top 630,
    // which leaves a gap of 90 between them.
    for (size_t i = 0; i < boxes.size(); ++i) {
        auto *label = new QLabel(QString::fromUtf8(captions[i]), this);
        label->setObjectName(QStringLiteral("lblFieldLabel_%1").arg(i));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(toolkit::twips(90, tops[i], 1170, 285));
        lblFieldLabel[i] = label;
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(names[i]));
        box->setGeometry(toolkit::twips(1350, tops[i], widths[i], 285));
        label->setBuddy(box);
        boxes[i] = box;
    }
    txtAccountID = boxes[0];
    txtAccountName = boxes[1];
    txtDescription = boxes[2];
    txtInterestRate = boxes[3];
    txtMinBalance = boxes[4];
    using F = books::AccountTypeFields;
    // The column names are what DisplayaccTypes reads from the cursor. The last two bindings carry
    // no member, because those texts must first be parsed as numbers; writeRow sets these fields
    // itself.
    m_bindings = {{
        {"AccountID", txtAccountID, &F::accountId},
        {"AccountName", txtAccountName, &F::accountName},
        {"Description", txtDescription, &F::description},
        {"InterestRate", txtInterestRate},
        {"MinBalance", txtMinBalance},
    }};

    fraCommands = new QFrame(this);
    fraCommands->setObjectName(QStringLiteral("fraCommands"));
    fraCommands->setGeometry(toolkit::twips(0, 2160, 5535, 975));
    toolkit::setBackground(*fraCommands, Qt::white);

    // Positions are relative to fraCommands, not to the window. The ampersand in a caption makes
    // the next letter its Alt shortcut.
    auto command = [this](const char *name, const char *caption, int left, int width) {
        auto *button = new QPushButton(QString::fromLatin1(caption), fraCommands);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(toolkit::twips(left, 60, width, 375));
        return button;
    };
    cmdAdd = command("cmdAdd", "&Novo", 90, 975);
    cmdSave = command("cmdSave", "&Salvar", 1095, 1095);
    cmdCancel = command("cmdCancel", "&Cancelar", 2220, 1095);
    cmdEdit = command("cmdEdit", "&Editar", 3345, 975);
    cmdQuit = command("cmdQuit", "&Sair", 4350, 975);

    auto arrow = [this](const char *name, QStyle::StandardPixmap picture, int left) {
        auto *button = new QPushButton(fraCommands);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(style()->standardIcon(picture));
        button->setGeometry(toolkit::twips(left, 555, 405, 285));
        return button;
    };
    cmdFirst = arrow("cmdFirst", QStyle::SP_MediaSkipBackward, 90);
    cmdPrevious = arrow("cmdPrevious", QStyle::SP_MediaSeekBackward, 525);
    cmdNext = arrow("cmdNext", QStyle::SP_MediaSeekForward, 4605);
    cmdLast = arrow("cmdLast", QStyle::SP_MediaSkipForward, 5040);

    // Fills the space between the arrows: Previous ends at 930 twips, this label runs from 967 to
    // 4567, and Next starts at 4605.
    lblStatus = new QLabel(fraCommands);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(toolkit::twips(967, 555, 3600, 285));
    lblStatus->setFrameShape(QFrame::Box);
    lblStatus->setAlignment(Qt::AlignCenter);
    toolkit::setBackground(*lblStatus, QColor(224, 224, 224));
}

void frmAccTypes::connectHandlers() {
    const std::pair<QPushButton *, void (frmAccTypes::*)()> handlers[] = {
        {cmdAdd, &frmAccTypes::cmdAdd_Click},           {cmdEdit, &frmAccTypes::cmdEdit_Click},
        {cmdCancel, &frmAccTypes::cmdCancel_Click},     {cmdSave, &frmAccTypes::cmdSave_Click},
        {cmdQuit, &frmAccTypes::cmdQuit_Click},         {cmdFirst, &frmAccTypes::cmdFirst_Click},
        {cmdPrevious, &frmAccTypes::cmdPrevious_Click}, {cmdNext, &frmAccTypes::cmdNext_Click},
        {cmdLast, &frmAccTypes::cmdLast_Click},
    };
    // The member pointer is captured by value, since the table is gone by the time a click
    // arrives. The button's checked flag is dropped.
    for (const auto &[button, handler] : handlers)
        toolkit::on(button, &QPushButton::clicked, this,
                    [this, handler = handler](bool) { (this->*handler)(); });
}

void frmAccTypes::Form_Load() {
    // The cursor is used by the lines below, so the database is opened first.
    Mdl::OpenDatabase();
    showOpened();
    DisplayaccTypes(Mdl::rsAccTypes);
    lblStatus->setText(statusText());
}

// --- window states ---

void frmAccTypes::setCommands(bool add, bool save, bool cancel, bool edit, bool quit) {
    // The flags are positional, in the order add, save, cancel, edit, quit. The arrows depend on
    // m_state instead, so a caller must set the state before calling this.
    cmdAdd->setEnabled(add);
    cmdSave->setEnabled(save);
    cmdCancel->setEnabled(cancel);
    cmdEdit->setEnabled(edit);
    cmdQuit->setEnabled(quit);
    // Moving while adding or editing would put another row's values under what is typed.
    const bool browse = m_state == State::Opened || m_state == State::Browsing;
    for (QPushButton *button : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
        button->setEnabled(browse);
}

void frmAccTypes::showOpened() {
    // Edit is off in this state; showBrowsing, which follows a save or a cancel, turns it on.
    m_state = State::Opened;
    setCommands(true, false, false, false, true);
    Mdl::LockFields(this);
}

void frmAccTypes::showBrowsing() {
    m_state = State::Browsing;
    setCommands(true, false, false, true, true);
    Mdl::LockFields(this);
}

void frmAccTypes::showAdding() {
    m_state = State::Adding;
    setCommands(false, true, true, false, false);
    // Unlocking opens all the fields, so the code box is made read-only again afterwards: a new
    // row keeps the code proposed by GenerateNewAccountCode.
    Mdl::UnlockFields(this);
    txtAccountID->setReadOnly(true);
}

void frmAccTypes::showEditing() {
    m_state = State::Editing;
    setCommands(false, true, false, false, false);
    // The code box is open here too, so an existing type can get another code; codeIsFree checks
    // it when saving.
    Mdl::UnlockFields(this);
}

// --- procedures ---

void frmAccTypes::DisplayaccTypes(const Mdl::CursorPtr &rs) {
    // Both ends at once mean that the cursor has no rows; the boxes and m_shown then stay as they
    // are.
    if (rs->bof() && rs->eof()) return;
    // Keeps the row as it was read, both to find it again by key and for the store to notice on a
    // rewrite that somebody changed it meanwhile.
    m_shown = rs->held();
    for (const Binding &binding : m_bindings)
        static_cast<QLineEdit *>(binding.control)->setText(rs->text(QLatin1String(binding.column)));
}

bool frmAccTypes::GenerateNewAccountCode() {
    // The code is only proposed, not reserved: another user may take it before the save, which is
    // why codeIsFree looks again.
    const std::optional<qint32> code =
        data::nextCode(*Mdl::rsAccTypes, QStringLiteral("AccountID"), kCodeSeed);
    if (!code) {
        toolkit::MsgBox(QStringLiteral("Não há mais códigos livres para um novo tipo de conta."));
        return false;
    }
    txtAccountID->setText(QString::number(*code));
    return true;
}

QString frmAccTypes::statusText() const {
    // On the third of twelve rows this reads "Registro :3 de 12".
    return QStringLiteral("Registro :%1 de %2")
        .arg(Mdl::rsAccTypes->absolutePosition())
        .arg(Mdl::rsAccTypes->recordCount());
}

// Another window's load may have replaced the shared cursor, or walked it to its end.
void frmAccTypes::standOnShownRow() {
    // Without a key no row has been shown yet, and the cursor stays where it is.
    if (m_shown.key) Mdl::rsAccTypes->moveToBookmark(*m_shown.key);
}

void frmAccTypes::navigate(void (*move)(const Mdl::CursorPtr &)) {
    // The move must start from the row on screen; otherwise Next would step from wherever another
    // window left the shared cursor.
    standOnShownRow();
    move(Mdl::rsAccTypes);
    DisplayaccTypes(Mdl::rsAccTypes);
    lblStatus->setText(statusText());
}

// --- handlers ---

void frmAccTypes::cmdFirst_Click() {
    navigate(&Mdl::MoveToFirst);
}
void frmAccTypes::cmdPrevious_Click() {
    navigate(&Mdl::MoveToPrevious);
}
void frmAccTypes::cmdNext_Click() {
    navigate(&Mdl::MoveToNext);
}
void frmAccTypes::cmdLast_Click() {
    navigate(&Mdl::MoveToLast);
}

void frmAccTypes::cmdAdd_Click() {
    Mdl::ClearFields(this);
    // The boxes are already empty at this point, so when no code is left the row shown before is
    // put back and the state does not change.
    if (!GenerateNewAccountCode()) {
        standOnShownRow();
        DisplayaccTypes(Mdl::rsAccTypes);
        return;
    }
    // The flag uses -1 for true and 0 for false, and cmdCancel_Click compares with exactly -1.
    Mdl::blnNewRecord = -1;
    showAdding();
    txtAccountName->setFocus();
}

void frmAccTypes::cmdEdit_Click() {
    // The key is empty as long as no row has been displayed, as with an empty table, so there is
    // nothing to edit.
    if (!m_shown.key) {
        toolkit::MsgBox(QStringLiteral("Não há registros disponíveis para este módulo."));
        return;
    }
    Mdl::blnNewRecord = 0;
    showEditing();
}

void frmAccTypes::cmdCancel_Click() {
    if (Mdl::blnNewRecord == -1) Mdl::blnNewRecord = 0;
    // The add proposed its code from the last row: that row is the one shown now.
    if (Mdl::rsAccTypes->recordCount() > 0) Mdl::rsAccTypes->moveLast();
    DisplayaccTypes(Mdl::rsAccTypes);
    showBrowsing();
}

void frmAccTypes::cmdSave_Click() {
    // Each check shows its own message and puts the focus on its box. Leaving early keeps the
    // state and the typed values, so the user can correct the field and save again.
    if (!codeIsFree()) return;
    const std::optional<double> interestRate = readInterestRate();
    if (!interestRate) return;
    const std::optional<data::Money> minBalance = readMinBalance();
    if (!minBalance) return;
    // If this throws, the window stays in its adding or editing state, because showBrowsing is not
    // reached.
    writeRow(*interestRate, *minBalance);
    showBrowsing();
}

void frmAccTypes::cmdQuit_Click() {
    close();
}

// --- save ---

void frmAccTypes::refuse(QLineEdit *box, const QString &message) {
    toolkit::MsgBox(message);
    box->setFocus();
}

bool frmAccTypes::codeIsFree() {
    // When editing, the row's own key is passed so that keeping its code is not taken for a
    // duplicate. When adding there is no own row, and any row with the code counts.
    const std::optional<qint64> own =
        m_state == State::Editing ? m_shown.key : std::optional<qint64>();
    if (!books::AccountTypeStore(*Mdl::rsAccTypes->connection())
             .codeTaken(txtAccountID->text(), own))
        return true;
    refuse(txtAccountID, QStringLiteral("O código de conta %1 já é usado por outro tipo de conta.")
                             .arg(txtAccountID->text()));
    return false;
}

// Read as strictly as an amount: no grouping, no exponent, not negative.
std::optional<double> frmAccTypes::readInterestRate() {
    const std::optional<data::Money> rate = data::Money::parse(txtInterestRate->text());
    // Zero is accepted. A rate of 7.5 is held as 75000 ten-thousandths, and dividing by the scale
    // gives 7.5 again.
    if (rate && *rate >= data::Money())
        return double(rate->tenThousandths()) / double(data::Money::Scale);
    refuse(txtInterestRate, QStringLiteral("O campo Taxa Juros deve conter um número não "
                                           "negativo, sem separador de milhar nem expoente."));
    return std::nullopt;
}

std::optional<data::Money> frmAccTypes::readMinBalance() {
    const QString text = txtMinBalance->text();
    // Unlike the interest rate, a negative amount is accepted here. A text of spaces alone gets
    // the message for an empty field.
    if (const std::optional<data::Money> amount = data::Money::parse(text)) return amount;
    refuse(txtMinBalance, text.trimmed().isEmpty()
                              ? QStringLiteral("O campo Saldo Min. não pode ficar vazio.")
                              : QStringLiteral("O campo Saldo Min. deve conter um valor "
                                               "monetário."));
    return std::nullopt;
}

void frmAccTypes::writeRow(double interestRate, data::Money minBalance) {
    data::Cursor &rs = *Mdl::rsAccTypes;
    books::AccountTypeStore store(*rs.connection());
    books::AccountTypeFields fields;
    // Fills only the text fields that have a member in m_bindings; the two numbers come already
    // checked from cmdSave_Click.
    forms::collectTexts<books::AccountTypeFields>(m_bindings, fields);
    fields.interestRate = interestRate;
    fields.minBalance = minBalance;
    qint64 saved = 0;
    if (m_state == State::Adding) {
        saved = store.add(fields);
        rs.requery(); // the new row among the keys
    } else {
        // A failed move means that the row was deleted since it was shown, so the save stops
        // before writing.
        if (!rs.moveToBookmark(*m_shown.key))
            throw data::ConflictError(QStringLiteral(
                "O tipo de conta foi excluído por outro usuário; nada foi gravado."));
        try {
            // m_shown still holds the values from when the row was displayed, and the store raises
            // ConflictError when they no longer match the file.
            store.rewrite(m_shown, fields);
        } catch (const data::ConflictError &) {
            // The row as it is now, so a second save cannot write these values over the change.
            if (rs.moveToBookmark(*m_shown.key)) DisplayaccTypes(Mdl::rsAccTypes);
            // Passed on so that the save counts as failed and the window stays in editing, now
            // with the current values in its boxes.
            throw;
        }
        // The key stays the same even when the user changed the code, so it still finds the row.
        saved = *m_shown.key;
    }
    rs.moveToBookmark(saved); // the row as stored now
    // The next edit is compared with the values just written, not with those from before the save,
    // which would look like another user's change.
    m_shown = rs.held();
}
