/*
 * Shows, adds, edits and deletes customers through one window over the shared cursor
 * Mdl::rsCustomers. m_bindings ties columns to controls: DisplayCustomers reads a row through it,
 * and checkedFields gathers the typed values back for CustomerStore to write. m_shown remembers
 * the row on screen, and locateShown returns the cursor to it before a move, a rewrite or a
 * delete, because other steps shift the cursor. m_mode decides which commands are enabled and
 * whether a save adds or rewrites. Form_Load must run before the other handlers, since it opens
 * the database and loads the key rules.
 */
#include "forms/customers/frmCustomers.h"

#include "books/AccountTypes.h"
#include "books/CustomerStore.h"
#include "books/Refusal.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/Money.h"
#include "data/RowBlock.h"
#include "forms/entry/EntryRules.h"
#include "forms/entry/FieldOps.h"
#include "forms/entry/Navigation.h"
#include "toolkit/AccessKeys.h"
#include "toolkit/Colours.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MaskedEdit.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor kNavy(0, 0, 128);
const QColor kDarkRed(128, 0, 0);
const QColor kBandGrey(224, 224, 224);

constexpr char16_t kEnter = 13;

// The generic lambda drops whatever the signal carries, so clicked(bool) and textChanged(QString)
// can both reach a handler without parameters.
template <typename Sender, typename Signal>
void route(Sender *sender, Signal signal, frmCustomers *window, void (frmCustomers::*handler)()) {
    toolkit::on(sender, signal, window, [window, handler](auto &&...) { (window->*handler)(); });
}

// The character travels by reference all the way to the handler, which changes the key by writing
// to it.
void routeKeys(QWidget *box, frmCustomers *window,
               void (frmCustomers::*handler)(char16_t &keyAscii)) {
    toolkit::onKeyPress(box, [window, handler](char16_t &k) { (window->*handler)(k); });
}

// Converts one UTF-16 unit in place: 'ç' becomes 'Ç'. Enter has no case and stays 13, so
// enterMovesTo still recognises it afterwards.
void upperCase(char16_t &keyAscii) {
    keyAscii = QChar(keyAscii).toUpper().unicode();
}
void lowerCase(char16_t &keyAscii) {
    keyAscii = QChar(keyAscii).toLower().unicode();
}

// Called last in the key handlers, so it sees the key as the conversions and filters left it:
// Enter moves the focus only if it is still 13 by then.
void enterMovesTo(char16_t keyAscii, QWidget *next) {
    if (keyAscii == kEnter) next->setFocus();
}

// Warns about a text longer than the limit and selects it, so the next key replaces it.
void warnLength(QLineEdit *box, int limit, const QString &message) {
    // The limit itself is allowed: with a limit of 8, eight characters pass and the ninth brings
    // the warning. The text is not cut.
    if (box->text().length() <= limit) return;
    toolkit::MsgBox(message);
    Mdl::SelectAllText(box);
}

// A click places the cursor after the focus has arrived, so the selection is made once the event
// that gave the focus is done.
void selectAllOnceFocused(toolkit::MaskedEdit *box) {
    // The box is the timer's context object, so the pending call is dropped if the box is
    // destroyed first.
    QTimer::singleShot(0, box, [box] { Mdl::SelectAllMasked(box); });
}

// Tells a filled masked box from an untouched one: a text of brackets, dash and blanks alone is
// not an empty string, yet holds no number.
bool hasDigit(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Shows the row's column in its control; a null column, or a value its control refuses, leaves
// the control as it was (a stored text the mask cannot hold as it is, a date outside the
// picker's range).
void showColumn(data::Cursor &row, const char *name, QWidget *control) {
    const QString column = QLatin1String(name);
    // Dates are handled before the null test because a null value converts to an invalid QDate,
    // which the range check below already turns away.
    if (auto *picker = qobject_cast<toolkit::DatePicker *>(control)) {
        const QDate date = row.value(column).toDate();
        if (date.isValid() && date >= picker->minimumDate() && date <= picker->maximumDate())
            picker->setValue(date);
        return;
    }
    if (row.isNull(column)) return;
    const QString text = row.text(column);
    if (auto *combo = qobject_cast<toolkit::ComboBox *>(control)) {
        combo->setText(text);
        return;
    }
    // Whatever is neither a picker nor a combo is taken to be a QLineEdit, without a check. A new
    // kind of control in m_bindings needs its own branch above.
    auto *box = qobject_cast<QLineEdit *>(control);
    const QString before = box->text();
    box->setText(text);
    // A mask can drop or move characters, so the text is read back and compared. Plain boxes are
    // not compared and keep what setText gave them.
    if (qobject_cast<toolkit::MaskedEdit *>(box) && box->text() != text) box->setText(before);
}

QFrame *band(QWidget *parent, const QColor &colour, bool bordered) {
    auto *frame = new QFrame(parent);
    toolkit::setBackground(*frame, colour);
    frame->setFrameShape(bordered ? QFrame::Box : QFrame::NoFrame);
    return frame;
}

QGridLayout *grid(QFrame *frame) {
    auto *g = new QGridLayout(frame);
    g->setContentsMargins(6, 3, 6, 4);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(1);
    return g;
}

// Creates a data control with its object name and text colour. The name matters beyond styling:
// the constructor refers to cboAccType by it when it calls LimitTextBoxes.
template <typename Box> Box *box(QWidget *parent, const char *name) {
    auto *b = new Box(parent);
    b->setObjectName(QLatin1String(name));
    toolkit::setBoxTextColour(*b, kDarkRed);
    return b;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // With the width hint ignored, the six command buttons share the row evenly, however long
    // their captions are.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

QToolButton *pictureButton(QWidget *parent, const char *name, QStyle::StandardPixmap picture) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(picture));
    b->setAutoRaise(true);
    return b;
}

} // namespace

frmCustomers::frmCustomers(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmCustomers"));
    setWindowTitle(QStringLiteral("Clientes"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The controls must exist before the next two calls: connectHandlers uses their pointers and
    // LimitTextBoxes works on this window's boxes.
    buildLayout();
    connectHandlers();
    Mdl::LimitTextBoxes(this, QStringLiteral("tblCustomers"), {{"cboAccType", "AccountType"}});
}

void frmCustomers::buildLayout() {
    toolkit::setBackground(*this, Qt::white);

    Label1 = new QLabel(QStringLiteral("C"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    toolkit::setBackground(*Label1, kNavy); // white text
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    QFrame *band1 = band(this, kBandGrey, false);
    QFrame *band2 = band(this, kBandGrey, false);
    QFrame *band3 = band(this, kBandGrey, false);
    QFrame *band4 = band(this, kBandGrey, false);
    QFrame *band5 = band(this, Qt::white, true);

    txtCustomerID = box<QLineEdit>(band1, "txtCustomerID");
    txtFirstName = box<QLineEdit>(band1, "txtFirstName");
    txtLastName = box<QLineEdit>(band1, "txtLastName");
    cboContactTitle = box<toolkit::ComboBox>(band1, "cboContactTitle");
    txtIDNO = box<QLineEdit>(band1, "txtIDNO");
    txtDateJoined = box<toolkit::DatePicker>(band1, "txtDateJoined");
    // A valid starting date. showColumn replaces it only with a date inside the picker's range.
    txtDateJoined->setValue(QDate(2004, 11, 2));
    lblMin = new QLabel(QStringLiteral("0"), band2);
    lblMin->setObjectName(QStringLiteral("lblMin"));
    cboAccType = box<toolkit::ComboBox>(band2, "cboAccType");
    txtAccountNo = box<QLineEdit>(band2, "txtAccountNo");
    txtOpeningBal = box<QLineEdit>(band2, "txtOpeningBal");
    txtAddress = box<QLineEdit>(band3, "txtAddress");
    txtPostalCode = box<QLineEdit>(band3, "txtPostalCode");
    txtLocation = box<QLineEdit>(band3, "txtLocation");
    txtPhoneNo = box<toolkit::MaskedEdit>(band4, "txtPhoneNo");
    txtPhoneNo->setMask(QStringLiteral("(###)-###########"), u' ');
    txtMobileNo = box<toolkit::MaskedEdit>(band4, "txtMobileNo");
    txtMobileNo->setMask(QStringLiteral("(####)-(######)"), u'_');
    txtEmail = box<QLineEdit>(band4, "txtEmail");

    QFont captionFont(QStringLiteral("Arial"));
    captionFont.setPointSizeF(8.25);
    captionFont.setBold(true);
    // Places a caption at the given row and its control one row below, so a second line of fields
    // starts at row 2. The index numbers the label's name and its slot in lblFieldLabel, not its
    // place on screen; it must be unique and stay within 0 to 14.
    const auto field = [&](QGridLayout *g, int row, int column, int index, const QString &caption,
                           QWidget *control) {
        auto *label = new QLabel(caption, control->parentWidget());
        label->setObjectName(QStringLiteral("lblFieldLabel_%1").arg(index));
        label->setFont(captionFont);
        toolkit::setTextColour(*label, kNavy);
        lblFieldLabel[size_t(index)] = label;
        g->addWidget(label, row, column);
        g->addWidget(control, row + 1, column);
    };

    QGridLayout *g1 = grid(band1);
    field(g1, 0, 0, 0, QStringLiteral("Código :"), txtCustomerID);
    field(g1, 0, 1, 1, QStringLiteral("Nome:"), txtFirstName);
    field(g1, 0, 2, 2, QStringLiteral("Sobrenome:"), txtLastName);
    field(g1, 2, 0, 3, QStringLiteral("Título:"), cboContactTitle);
    field(g1, 2, 1, 4, QStringLiteral("No Documento:"), txtIDNO);
    field(g1, 2, 2, 6, QStringLiteral("Data:"), txtDateJoined);

    QGridLayout *g2 = grid(band2);
    g2->addWidget(lblMin, 1, 0); // lies under the account-type list
    field(g2, 0, 0, 13, QStringLiteral("Tipo Conta:"), cboAccType);
    // The list's caption is at row 0, so the list itself lands in row 1, column 0, the cell lblMin
    // already occupies. Raising it keeps the label hidden; lblMin still carries the minimum that
    // the save's message quotes.
    cboAccType->raise();
    field(g2, 0, 1, 5, QStringLiteral("Conta No:"), txtAccountNo);
    field(g2, 0, 2, 14, QStringLiteral("Saldo :"), txtOpeningBal);

    QGridLayout *g3 = grid(band3);
    field(g3, 0, 0, 7, QStringLiteral("Endereço:"), txtAddress);
    field(g3, 0, 1, 8, QStringLiteral("CEP:"), txtPostalCode);
    field(g3, 0, 2, 9, QStringLiteral("Cidade:"), txtLocation);
    // Spare width is divided 3:1:2, so the address gets half of it, the postal code a sixth and
    // the city a third.
    g3->setColumnStretch(0, 3);
    g3->setColumnStretch(1, 1);
    g3->setColumnStretch(2, 2);

    QGridLayout *g4 = grid(band4);
    field(g4, 0, 0, 10, QStringLiteral("Telefone:"), txtPhoneNo);
    field(g4, 0, 1, 11, QStringLiteral("Celular:"), txtMobileNo);
    field(g4, 0, 2, 12, QStringLiteral("Email:"), txtEmail);

    cmdAdd = button(band5, "cmdAdd", QStringLiteral("&Novo"));
    cmdSave = button(band5, "cmdSave", QStringLiteral("&Salvar"));
    cmdCancel = button(band5, "cmdCancel", QStringLiteral("&Cancelar"));
    cmdEdit = button(band5, "cmdEdit", QStringLiteral("&Editar"));
    cmdDelete = button(band5, "cmdDelete", QStringLiteral("&Deletar"));
    cmdQuit = button(band5, "cmdQuit", QStringLiteral("&Sair"));
    cmdFirst = pictureButton(band5, "cmdFirst", QStyle::SP_MediaSkipBackward);
    cmdPrevious = pictureButton(band5, "cmdPrevious", QStyle::SP_MediaSeekBackward);
    cmdNext = pictureButton(band5, "cmdNext", QStyle::SP_MediaSeekForward);
    cmdLast = pictureButton(band5, "cmdLast", QStyle::SP_MediaSkipForward);
    lblStatus = new QLabel(band5);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    QFont underlined = lblStatus->font();
    underlined.setUnderline(true);
    lblStatus->setFont(underlined);

    auto *commands = new QHBoxLayout;
    // The captions of cmdSave and cmdQuit both mark S as their access key, so the pair needs
    // settling here.
    toolkit::keepAccessKey(cmdSave, {cmdQuit});
    for (QPushButton *b : {cmdAdd, cmdSave, cmdCancel, cmdEdit, cmdDelete, cmdQuit})
        commands->addWidget(b);
    auto *navigation = new QHBoxLayout;
    navigation->addWidget(cmdFirst);
    navigation->addWidget(cmdPrevious);
    navigation->addWidget(lblStatus, 1);
    navigation->addWidget(cmdNext);
    navigation->addWidget(cmdLast);
    auto *g5 = new QVBoxLayout(band5);
    g5->setContentsMargins(6, 4, 6, 4);
    g5->setSpacing(2);
    g5->addLayout(commands);
    g5->addLayout(navigation);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(3);
    page->addWidget(Label1);
    for (QFrame *b : {band1, band2, band3, band4, band5})
        page->addWidget(b);

    // A twip is 1/1440 inch, so at 96 dpi the window comes to 477 by 370 pixels.
    setFixedSize(toolkit::twips(7155), toolkit::twips(5550));

    using F = books::CustomerFields;
    // Filled after all the controls are created, since it copies their pointers. DateJoined and
    // OpeningBalance name no member of CustomerFields: they are not stored as plain text, and
    // checkedFields sets them itself. The array has exactly 15 places, so a new column also means
    // a new size in the header.
    m_bindings = {{
        {"CustomerID", txtCustomerID, &F::customerId},
        {"FirstName", txtFirstName, &F::firstName},
        {"LastName", txtLastName, &F::lastName},
        {"ContactTitle", cboContactTitle, &F::contactTitle},
        {"IDNO", txtIDNO, &F::idNo},
        {"AccountNo", txtAccountNo, &F::accountNo},
        {"Address", txtAddress, &F::address},
        {"PostalCode", txtPostalCode, &F::postalCode},
        {"Location", txtLocation, &F::location},
        {"PhoneNo", txtPhoneNo, &F::phoneNo},
        {"MobileNo", txtMobileNo, &F::mobileNo},
        {"Email", txtEmail, &F::email},
        {"DateJoined", txtDateJoined},
        {"OpeningBalance", txtOpeningBal},
        {"AccountType", cboAccType, &F::accountType},
    }};
}

void frmCustomers::connectHandlers() {
    route(cmdAdd, &QPushButton::clicked, this, &frmCustomers::cmdAdd_Click);
    route(cmdEdit, &QPushButton::clicked, this, &frmCustomers::cmdEdit_Click);
    route(cmdCancel, &QPushButton::clicked, this, &frmCustomers::cmdCancel_Click);
    route(cmdSave, &QPushButton::clicked, this, &frmCustomers::cmdSave_Click);
    route(cmdDelete, &QPushButton::clicked, this, &frmCustomers::cmdDelete_Click);
    route(cmdQuit, &QPushButton::clicked, this, &frmCustomers::cmdQuit_Click);
    route(cmdFirst, &QToolButton::clicked, this, &frmCustomers::cmdFirst_Click);
    route(cmdPrevious, &QToolButton::clicked, this, &frmCustomers::cmdPrevious_Click);
    route(cmdNext, &QToolButton::clicked, this, &frmCustomers::cmdNext_Click);
    route(cmdLast, &QToolButton::clicked, this, &frmCustomers::cmdLast_Click);
    route(cboAccType, &toolkit::ComboBox::Click, this, &frmCustomers::cboAccType_Click);
    // textChanged also fires when the program sets the text, so a stored value over the limit
    // warns when its row is displayed, not just while typing.
    route(txtIDNO, &QLineEdit::textChanged, this, &frmCustomers::txtIDNO_Change);
    route(txtPostalCode, &QLineEdit::textChanged, this, &frmCustomers::txtPostalCode_Change);
    route(txtPhoneNo, &toolkit::MaskedEdit::GotFocus, this, &frmCustomers::txtPhoneNo_GotFocus);
    route(txtMobileNo, &toolkit::MaskedEdit::GotFocus, this, &frmCustomers::txtMobileNo_GotFocus);

    routeKeys(txtFirstName, this, &frmCustomers::txtFirstName_KeyPress);
    routeKeys(txtLastName, this, &frmCustomers::txtLastName_KeyPress);
    routeKeys(cboContactTitle, this, &frmCustomers::cboContactTitle_KeyPress);
    routeKeys(txtIDNO, this, &frmCustomers::txtIDNO_KeyPress);
    routeKeys(cboAccType, this, &frmCustomers::cboAccType_KeyPress);
    routeKeys(txtAccountNo, this, &frmCustomers::txtAccountNo_KeyPress);
    routeKeys(txtOpeningBal, this, &frmCustomers::txtOpeningBal_KeyPress);
    routeKeys(txtAddress, this, &frmCustomers::txtAddress_KeyPress);
    routeKeys(txtPostalCode, this, &frmCustomers::txtPostalCode_KeyPress);
    routeKeys(txtLocation, this, &frmCustomers::txtLocation_KeyPress);
    routeKeys(txtPhoneNo, this, &frmCustomers::txtPhoneNo_KeyPress);
    routeKeys(txtMobileNo, this, &frmCustomers::txtMobileNo_KeyPress);
    routeKeys(txtEmail, this, &frmCustomers::txtEmail_KeyPress);
    routeKeys(txtDateJoined, this, &frmCustomers::txtDateJoined_KeyPress);
}

void frmCustomers::Form_Load() {
    // Comes first because the cursors used below, rsAccTypes and rsCustomers, belong to the
    // database.
    Mdl::OpenDatabase();
    m_entryRules = forms::entryRules();
    cboContactTitle->setItems({QStringLiteral("Sr."), QStringLiteral("Sra."),
                               QStringLiteral("Srta."), QStringLiteral("DR."),
                               QStringLiteral("Prof."), QStringLiteral("Rev."),
                               QStringLiteral("Pe"), QStringLiteral("Caro(a)")});
    data::RowBlock types;
    Mdl::rsAccTypes->readToEnd({QStringLiteral("AccountName")}, types);
    QStringList names;
    names.reserve(types.rowCount());
    for (int r = 0; r < types.rowCount(); ++r)
        names << types.text(r, 0);
    // The lists are filled before the first customer is displayed, so the row's title and account
    // type are set on combos that already have their items.
    cboAccType->setItems(names);
    DisplayCustomers(Mdl::rsCustomers);
    // Follows DisplayCustomers because Edit depends on whether a row was shown. Delete is enabled
    // even on an empty register; cmdDelete_Click then reports that there is nothing to delete and
    // disables it.
    setBrowseState(m_shown.key.has_value(), true);
    setStatus();
}

// The window's own close box leads here too, even while cmdQuit is disabled during an add or edit.
// Nothing typed is saved on this path.
void frmCustomers::closeEvent(QCloseEvent *event) {
    toolkit::runHandler([this] { Form_Unload(); });
    QWidget::closeEvent(event);
}

void frmCustomers::Form_Unload() {
    Mdl::CloseDatabase();
}

void frmCustomers::DisplayCustomers(const CursorPtr &rs) {
    // Both ends at once means the cursor has no rows. The controls and m_shown then stay as they
    // were, so a caller that has removed the shown row must reset m_shown first.
    if (rs->bof() && rs->eof()) return;
    for (const Binding &binding : m_bindings)
        showColumn(*rs, binding.column, binding.control);
    // Keeps the row as read, with its key. locateShown searches by that key, and a later save
    // hands the whole of it to CustomerStore::rewrite.
    m_shown = rs->held();
}

// The number comes from CustomerStore, not from the row moveLast lands on. It is a proposal and
// reserves nothing: if the code is taken before the save, the save is refused with CodeTaken and
// cmdSave_Click asks here again.
std::optional<QString> frmCustomers::GenerateNewCustomerCode() {
    Mdl::rsCustomers->moveLast();
    const auto code = books::CustomerStore(*Mdl::rsCustomers->connection()).nextFreeCode();
    if (!code) return std::nullopt;
    return QString::number(*code);
}

// The flags follow neither the screen order nor the order of the members: delete comes before
// cancel and edit. The four navigation buttons take no flag but follow m_mode, so a caller must
// set the mode first.
void frmCustomers::setButtons(bool add, bool save, bool del, bool cancel, bool edit, bool quit) {
    cmdAdd->setEnabled(add);
    cmdSave->setEnabled(save);
    cmdDelete->setEnabled(del);
    cmdCancel->setEnabled(cancel);
    cmdEdit->setEnabled(edit);
    cmdQuit->setEnabled(quit);
    const bool browsing = m_mode == Mode::Browse;
    for (QToolButton *b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
        b->setEnabled(browsing);
}

void frmCustomers::setBrowseState(bool editEnabled, bool deleteEnabled) {
    m_mode = Mode::Browse;
    setButtons(true, false, deleteEnabled, false, editEnabled, true);
    Mdl::LockFields(this);
}

void frmCustomers::setAddingState() {
    m_mode = Mode::Adding;
    setButtons(false, true, false, true, false, false);
    Mdl::UnlockFields(this);
    // UnlockFields works on the whole window, so the code box is made read-only again after it.
    // The clerk sees the proposed code but cannot type over it.
    txtCustomerID->setReadOnly(true);
}

// Save is the only command left enabled. Cancel, Quit and the navigation buttons stay off until a
// save succeeds and returns the window to browsing.
void frmCustomers::setEditingState() {
    m_mode = Mode::Editing;
    setButtons(false, true, false, false, false, false);
    Mdl::UnlockFields(this);
}

// Both numbers come from the cursor, not from m_shown: on the third of twelve rows the label reads
// "Registro :3 de 12". It is refreshed on loading and after navigation.
void frmCustomers::setStatus() {
    lblStatus->setText(QStringLiteral("Registro :%1 de %2")
                           .arg(Mdl::rsCustomers->absolutePosition())
                           .arg(Mdl::rsCustomers->recordCount()));
}

bool frmCustomers::locateShown() {
    if (!m_shown.key) return false;
    data::Cursor &rs = *Mdl::rsCustomers;
    // The position is tested first because there is no bookmark to compare without a current row.
    // If the cursor already stands on the customer, it is not moved.
    if (rs.absolutePosition() > 0 && rs.bookmark() == *m_shown.key) return true;
    return rs.moveToBookmark(*m_shown.key);
}

void frmCustomers::navigate(void (*move)(const CursorPtr &)) {
    // Makes the move relative to the customer on screen, wherever the cursor was left. The result
    // is ignored: if that customer is gone or none is shown, the move starts from the cursor's
    // present row.
    locateShown();
    move(Mdl::rsCustomers);
    DisplayCustomers(Mdl::rsCustomers);
    setStatus();
}

void frmCustomers::cmdFirst_Click() {
    navigate(&Mdl::MoveToFirst);
}
void frmCustomers::cmdPrevious_Click() {
    navigate(&Mdl::MoveToPrevious);
}
void frmCustomers::cmdNext_Click() {
    navigate(&Mdl::MoveToNext);
}
void frmCustomers::cmdLast_Click() {
    navigate(&Mdl::MoveToLast);
}

void frmCustomers::cmdQuit_Click() {
    close();
}

void frmCustomers::cmdAdd_Click() {
    // The code is formed before anything changes, so when there is none the window simply stays in
    // browsing with its customer still shown.
    const std::optional<QString> code = GenerateNewCustomerCode();
    if (!code) {
        toolkit::MsgBox(QStringLiteral("Não é possível formar o código do novo cliente: o último "
                                       "código chegou ao limite."),
                        toolkit::MsgIcon::Warning);
        return;
    }
    Mdl::blnNewRecord = -1;
    setAddingState();
    // Clearing comes before the code is written, or it would wipe the code; the new record then
    // starts with no values from the customer shown before.
    Mdl::ClearFields(this);
    txtCustomerID->setText(*code);
    txtFirstName->setFocus();
}

void frmCustomers::cmdEdit_Click() {
    Mdl::blnNewRecord = 0;
    // The fields are not read again: editing starts from the values on screen, and m_shown remains
    // the row against which the rewrite is made.
    setEditingState();
}

// Cancel is enabled only while adding. With an empty register no row is displayed, m_shown stays
// without a key and Edit stays off.
void frmCustomers::cmdCancel_Click() {
    Mdl::rsCustomers->cancelUpdate();
    if (Mdl::blnNewRecord == -1) Mdl::blnNewRecord = 0;
    // The code proposal left the cursor on its last row: the last customer is shown.
    Mdl::rsCustomers->moveLast();
    DisplayCustomers(Mdl::rsCustomers);
    setBrowseState(m_shown.key.has_value(), true);
}

void frmCustomers::cboAccType_Click() {
    const books::AccountType type =
        books::findAccountType(*Mdl::rsCustomers->connection(), cboAccType->text());
    // A type without a minimum blanks the label, so it does not keep the figure of the type chosen
    // before.
    lblMin->setText(type.minimum ? type.minimum->toString() : QString());
}

// Stops at the first failed check, with the focus on a control to correct, and builds the fields
// only when all have passed. It also changes what is on screen: an empty email, the account type's
// spelling and lblMin can be rewritten on the way.
std::optional<books::CustomerFields> frmCustomers::checkedFields() {
    const auto incomplete = [](QWidget *control) {
        Mdl::WarnIncompleteFields();
        control->setFocus();
        return std::nullopt;
    };
    // The tests for all ten controls are evaluated at once, but the loop warns only about the
    // first empty one, in this order. The masked phone boxes are judged by their digits.
    const std::pair<QWidget *, bool> before[] = {
        {txtFirstName, txtFirstName->text().isEmpty()},
        {txtLastName, txtLastName->text().isEmpty()},
        {cboContactTitle, cboContactTitle->text().isEmpty()},
        {txtIDNO, txtIDNO->text().isEmpty()},
        {txtAccountNo, txtAccountNo->text().isEmpty()},
        {txtAddress, txtAddress->text().isEmpty()},
        {txtPostalCode, txtPostalCode->text().isEmpty()},
        {txtLocation, txtLocation->text().isEmpty()},
        {txtPhoneNo, !hasDigit(txtPhoneNo->text())},
        {txtMobileNo, !hasDigit(txtMobileNo->text())},
    };
    for (const auto &[control, empty] : before)
        if (empty) return incomplete(control);
    // An empty email is filled in with "N/A" and this save stops without a message. The next save
    // finds the text and goes on.
    if (txtEmail->text().isEmpty()) {
        txtEmail->setText(QStringLiteral("N/A"));
        txtEmail->setFocus();
        return std::nullopt;
    }
    if (txtOpeningBal->text().isEmpty()) return incomplete(txtOpeningBal);
    if (cboAccType->text().isEmpty()) return incomplete(cboAccType);

    // Text that is not an amount gives no value. The message shows the expected form with a
    // sample: 15005000 ten-thousandths is 1500.50.
    const std::optional<data::Money> opening = data::Money::parse(txtOpeningBal->text());
    if (!opening) {
        toolkit::MsgBox(
            QStringLiteral("O saldo de abertura \"%1\" não é um valor. Informe-o como "
                           "em %2.")
                .arg(txtOpeningBal->text(), data::Money::fromTenThousandths(15005000).toString()),
            toolkit::MsgIcon::Warning);
        txtOpeningBal->setFocus();
        Mdl::SelectAllText(txtOpeningBal);
        return std::nullopt;
    }
    if (opensAccount(*opening)) {
        const std::optional<books::AccountType> type = typedAccountType();
        if (!type) return std::nullopt;
        // The minimum can be read without a test because typedAccountType returns a type only when
        // it has one. An opening balance equal to the minimum passes.
        if (*opening < *type->minimum) {
            toolkit::MsgBox(QStringLiteral("Saldo de abertura deverá ser no mínimo de ") +
                            lblMin->text() + QStringLiteral(" para este tipo de conta"));
            Mdl::SelectAllText(txtOpeningBal);
            return std::nullopt;
        }
        // Must come before collectTexts, which takes the type from the box. An edit that skips the
        // minimum rule keeps the spelling already in the box.
        cboAccType->setText(type->name); // as registered
    }

    books::CustomerFields fields;
    forms::collectTexts<books::CustomerFields>(m_bindings, fields);
    fields.dateJoined = txtDateJoined->value();
    fields.openingBalance = *opening;
    return fields;
}

bool frmCustomers::opensAccount(data::Money opening) {
    // When the customer cannot be found there is nothing to compare with, so the stricter answer
    // is given and the minimum applies.
    if (m_mode == Mode::Adding || !locateShown()) return true;
    data::Cursor &rs = *Mdl::rsCustomers;
    // Shown as stored: a wrong-typed amount reads as none, and its save is refused.
    const auto stored = data::Money::parse(rs.text(QStringLiteral("OpeningBalance")));
    // An unreadable stored amount is an empty optional, which differs from any typed amount and so
    // counts as a change. Types are compared by key rather than by their raw text, so a difference
    // the key ignores does not count.
    return stored != opening || books::accountTypeKey(rs.text(QStringLiteral("AccountType"))) !=
                                    books::accountTypeKey(cboAccType->text());
}

std::optional<books::AccountType> frmCustomers::typedAccountType() {
    std::optional<books::AccountType> type;
    try {
        // A refusal is dealt with here, with the focus on the type list, and becomes an empty
        // result that ends the save. Other errors pass through to the caller.
        type = books::findAccountType(*Mdl::rsCustomers->connection(), cboAccType->text());
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message(), toolkit::MsgIcon::Warning);
        cboAccType->setFocus();
        return std::nullopt;
    }
    // Only a missing minimum stops the save; a minimum of zero is a value and goes on.
    if (!type->minimum) {
        toolkit::MsgBox(QStringLiteral("O tipo de conta escolhido não tem saldo mínimo definido. "
                                       "Informe-o em Tipos de Contas ou escolha outro tipo."),
                        toolkit::MsgIcon::Warning);
        cboAccType->setFocus();
        return std::nullopt;
    }
    // Written before checkedFields builds its message from this label, so the amount quoted is the
    // one just read and compared.
    lblMin->setText(type->minimum->toString());
    return type;
}

void frmCustomers::showStoredRow(bool redisplay) {
    // A write that was rolled back may still sit in the cursor's keys.
    Mdl::rsCustomers->requery();
    // locateShown stands first in the condition because it must run in each case: the requery
    // moved the cursor, and this puts it back even when nothing is displayed again. While adding,
    // the typed values are left alone.
    if (locateShown() && redisplay && m_mode == Mode::Editing) DisplayCustomers(Mdl::rsCustomers);
}

// Writes through CustomerStore, then shows the row as stored. A refusal keeps the typed values and
// the current mode so the clerk can correct and save again; any other error rereads the row and is
// passed on.
void frmCustomers::cmdSave_Click() {
    const std::optional<books::CustomerFields> fields = checkedFields();
    if (!fields) return;
    data::Cursor &rs = *Mdl::rsCustomers;
    books::CustomerStore store(*rs.connection());
    qint64 saved = 0;
    try {
        if (m_mode == Mode::Adding) {
            // add returns the new row's key, which serves as its bookmark below. Without the
            // requery the cursor would not know that key.
            saved = store.add(*fields);
            rs.requery(); // the new row among the keys
        } else {
            // The throw lands in the general handler below, which requeries and passes the error
            // on, so the clerk is not told that a save happened.
            if (!locateShown())
                throw data::Error(QStringLiteral("Não há cliente a regravar. Nada foi gravado."));
            store.rewrite(m_shown, *fields);
            saved = *m_shown.key;
        }
    } catch (const books::Refusal &refusal) {
        showStoredRow(false);
        toolkit::MsgBox(refusal.message(), toolkit::MsgIcon::Warning);
        // Only a taken code is replaced by a fresh proposal; after other refusals the code stays.
        // If no further code can be formed, the old one remains in the box.
        if (dynamic_cast<const books::CodeTaken *>(&refusal))
            if (const auto code = GenerateNewCustomerCode()) txtCustomerID->setText(*code);
        // A refused field that has no control of its own in the bindings leads to the opening
        // balance box.
        QWidget *bound = forms::controlOf<books::CustomerFields>(m_bindings, refusal.field());
        (bound ? bound : txtOpeningBal)->setFocus();
        return;
    } catch (...) {
        // A change by someone else since the row was read: the row as it is now.
        showStoredRow(true);
        throw;
    }
    rs.moveToBookmark(saved); // the row as stored now
    DisplayCustomers(Mdl::rsCustomers);
    setBrowseState(true, true);
}

void frmCustomers::cmdDelete_Click() {
    setBrowseState(false, true);
    // Covers both an empty register and a customer that is no longer there. Nothing is removed,
    // and Delete goes off.
    if (!locateShown()) {
        toolkit::MsgBox(QStringLiteral("NADA a EXCLUIR"));
        cmdDelete->setEnabled(false);
        return;
    }
    books::CustomerStore(*Mdl::rsCustomers->connection()).remove(*m_shown.key);
    // Must follow remove, which needs the key, and precede DisplayCustomers, which leaves m_shown
    // untouched on an empty cursor. Otherwise the deleted customer's key would survive the last
    // deletion and Delete would stay enabled.
    m_shown = {};
    Mdl::ClearFields(this);
    Mdl::rsCustomers->requery(); // on the first row left
    DisplayCustomers(Mdl::rsCustomers);
    cmdDelete->setEnabled(m_shown.key.has_value());
}

// Key rules: the typed character may be converted or refused; Enter moves to the next field.

void frmCustomers::txtFirstName_KeyPress(char16_t &keyAscii) {
    // The letter is made upper case before the filter, so the rules loaded by Form_Load judge the
    // character that will be entered.
    upperCase(keyAscii);
    Mdl::FilterLetterKey(keyAscii, m_entryRules);
    enterMovesTo(keyAscii, txtLastName);
}

void frmCustomers::txtLastName_KeyPress(char16_t &keyAscii) {
    upperCase(keyAscii);
    Mdl::FilterLetterKey(keyAscii, m_entryRules);
    enterMovesTo(keyAscii, cboContactTitle);
}

void frmCustomers::cboContactTitle_KeyPress(char16_t &keyAscii) {
    // Applies to typed characters only; a title picked from the list keeps its own case, such as
    // "Sra.".
    upperCase(keyAscii);
    enterMovesTo(keyAscii, txtIDNO);
}

void frmCustomers::txtIDNO_KeyPress(char16_t &keyAscii) {
    // Enter skips the joining date and goes on to the account type; the date is reached by Tab or
    // the mouse.
    enterMovesTo(keyAscii, cboAccType);
}

void frmCustomers::cboAccType_KeyPress(char16_t &keyAscii) {
    enterMovesTo(keyAscii, txtAccountNo);
}

void frmCustomers::txtAccountNo_KeyPress(char16_t &keyAscii) {
    upperCase(keyAscii);
    enterMovesTo(keyAscii, txtOpeningBal);
}

void frmCustomers::txtOpeningBal_KeyPress(char16_t &keyAscii) {
    // Keys are not filtered here: whether the text is an amount is decided at saving, by
    // Money::parse in checkedFields.
    enterMovesTo(keyAscii, txtAddress);
}

void frmCustomers::txtAddress_KeyPress(char16_t &keyAscii) {
    enterMovesTo(keyAscii, txtPostalCode);
}

void frmCustomers::txtPostalCode_KeyPress(char16_t &keyAscii) {
    enterMovesTo(keyAscii, txtLocation);
}

void frmCustomers::txtLocation_KeyPress(char16_t &keyAscii) {
    upperCase(keyAscii);
    Mdl::FilterLetterKey(keyAscii, m_entryRules);
    enterMovesTo(keyAscii, txtPhoneNo);
}

void frmCustomers::txtPhoneNo_KeyPress(char16_t &keyAscii) {
    enterMovesTo(keyAscii, txtMobileNo);
}

void frmCustomers::txtMobileNo_KeyPress(char16_t &keyAscii) {
    enterMovesTo(keyAscii, txtEmail);
}

void frmCustomers::txtEmail_KeyPress(char16_t &keyAscii) {
    // The Enter chain ends here, so Enter moves the focus nowhere from the email.
    lowerCase(keyAscii);
}

void frmCustomers::txtDateJoined_KeyPress(char16_t &keyAscii) {
    // Enter from the date rejoins the chain at the address, passing over the account fields.
    enterMovesTo(keyAscii, txtAddress);
}

void frmCustomers::txtIDNO_Change() {
    warnLength(txtIDNO, 8, QStringLiteral("Limited to 8 Numerics"));
}

void frmCustomers::txtPostalCode_Change() {
    warnLength(txtPostalCode, 5, QStringLiteral("Limited to 5 Numerics"));
}

void frmCustomers::txtPhoneNo_GotFocus() {
    selectAllOnceFocused(txtPhoneNo);
}
void frmCustomers::txtMobileNo_GotFocus() {
    selectAllOnceFocused(txtMobileNo);
}
