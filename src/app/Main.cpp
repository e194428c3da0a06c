#include "app/Main.h"

#include "app/WindowPlaces.h"
#include "data/Mdl.h"
#include "forms/acctypes/frmAccTypes.h"
#include "forms/balance_check/frmBalanceCheck.h"
#include "forms/cash/CashBulletin.h"
#include "forms/cash/frmCashClose.h"
#include "forms/cash/frmCashOpen.h"
#include "forms/customers/frmCustomers.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/history/frmHistory.h"
#include "forms/interest/frmInterest.h"
#include "forms/statement/frmStatementPeriod.h"
#include "forms/transactions/frmTransactions.h"
#include "forms/transfer/frmTransfer.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "reports/Reports.h"
#include "toolkit/AccessKeys.h"
#include "toolkit/Colours.h"
#include "toolkit/FreeWindow.h"
#include "toolkit/Handler.h"
#include "toolkit/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

struct MenuEntry {
    const char *text;
    // Toolbar1_ButtonMenuClick chooses the action by this key, so the two must be changed
    // together.
    const char *key;
};

// One toolbar button: a caption (none for a separator) and, for a drop-down, its entries.
struct ToolbarButton {
    const char *caption;
    std::initializer_list<MenuEntry> entries;
};

// The order matters: Toolbar1_ButtonClick gets a button's position counted from 1 with the
// separators included, so "Clientes" is 1, "Depósitos" 4, "Saques" 7 and "Transações" 10. Adding
// or removing a row, even a separator, shifts the numbers after it.
const ToolbarButton kToolbar[] = {
    {"Clientes", {}},
    {nullptr, {}},
    {nullptr, {}},
    {"Depósitos", {}},
    {nullptr, {}},
    {nullptr, {}},
    {"Saques", {}},
    {nullptr, {}},
    {nullptr, {}},
    {"Transações", {}},
    {nullptr, {}},
    {nullptr, {}},
    {"Localizar..", {}},
    {nullptr, {}},
    {nullptr, {}},
    {"Configura",
     {{"Tipos de Contas", "acc_type"},
      {"Config. Usuário", "users"},
      {"Histórico de alterações", "history"},
      {"Lançar Juros...", "interest"}}},
    {nullptr, {}},
    {nullptr, {}},
    {"Relatórios",
     {{"Clientes", "customer"},
      {"Depósitos", "deposit"},
      {"Saques", "withdraw"},
      {"Transações", "transact"},
      {"Customizar", "custom"},
      {"Conferência de saldos", "balance_check"}}},
    {nullptr, {}},
    {nullptr, {}},
};

// One entry of the menu bar: a toolbar button's index, or a drop-down entry's key.
struct MenuCommand {
    const char *text;
    int button;
    const char *key = nullptr;
};

struct MenuBarMenu {
    const char *name;
    const char *title;
    std::initializer_list<MenuCommand> commands;
};

// The menu bar repeats the toolbar's commands and adds the teller's own. Its access keys are
// letters that no child window's button uses, so that Alt+letter inside a window stays the
// window's.
const MenuBarMenu kMenuBar[] = {
    {"mnuClientes", "Clien&tes", {{"&Cadastro de clientes", 1}}},
    {"mnuMovimento", "&Movimento", {{"&Depósitos", 4}, {"&Saques", 7}, {"&Transações", 10}}},
    {"mnuConfigura",
     "Confi&gura",
     {{"&Tipos de Contas", 0, "acc_type"},
      {"&Histórico de alterações", 0, "history"},
      {"Lançar &Juros...", 0, "interest"}}},
    {"mnuRelatorios",
     "Relatóri&os",
     {{"&Clientes", 0, "customer"},
      {"&Depósitos", 0, "deposit"},
      {"&Saques", 0, "withdraw"},
      {"Conferência de sa&ldos", 0, "balance_check"},
      {"&Extrato por período...", 0, "statement_period"}}},
    {"mnuCaixa",
     "Cai&xa",
     {{"&Transferência...", 0, "transfer"},
      {"&Abrir caixa...", 0, "cash_open"},
      {"&Fechar caixa...", 0, "cash_close"},
      {"&Boletim de caixa", 0, "cash_bulletin"}}},
};

// The toolbar strip: the toolbar, and "&Sair" over it at its place, both kept inside the
// strip's width; the buttons that a narrow strip has no room for are under the toolbar's overflow
// button.
class ToolbarStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        auto *toolbar = findChild<QToolBar *>(QString(), Qt::FindDirectChildrenOnly);
        auto *quit = findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
        if (!toolbar || !quit) return;
        const int quitWidth = toolkit::twips(855);
        // At its place over the toolbar, unless our wider captions reach that far.
        const int quitLeft = std::min(std::max(toolkit::twips(8880), toolbar->sizeHint().width()),
                                      std::max(0, width() - quitWidth));
        toolbar->setGeometry(0, 0, std::min(toolkit::twips(15240), quitLeft), toolkit::twips(570));
        quit->setGeometry(quitLeft, 0, quitWidth, toolkit::twips(495));
    }
};

} // namespace

Main::Main(QWidget *parent)
    : QMainWindow(parent), m_top(new QWidget(this)), Picture1(new ToolbarStrip(m_top)),
      m_menuBar(new QMenuBar(m_top)), Toolbar1(new QToolBar(Picture1)),
      cmdQuit(new QPushButton(QStringLiteral("&Sair"), Picture1)), m_area(new QMdiArea(this)),
      m_places(new app::WindowPlaces(this)) {
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Caixolo"));
    resize(toolkit::twips(10530), toolkit::twips(6510));

    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFixedHeight(toolkit::twips(615));
    toolkit::setBackground(*Picture1, Qt::white);
    // The menu bar over the toolbar strip, both at the frame's top edge.
    auto *stack = new QVBoxLayout(m_top);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // A narrow frame shows the menus it has no room for under the menu bar's overflow button.
    m_menuBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stack->addWidget(m_menuBar);
    stack->addWidget(Picture1);
    setMenuWidget(m_top);

    buildMenuBar();
    buildToolbar();

    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    cmdQuit->raise();
    toolkit::on(cmdQuit, &QPushButton::clicked, this, [this](bool) { cmdQuit_Click(); });

    m_area->setObjectName(QStringLiteral("MDIClient"));
    m_area->setBackground(QColor(224, 224, 224));
    // A window larger than the area is reached by scrolling.
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_area);
    toolkit::setFrame(this);
    // The windows' own "&Sair" and "&Salvar" share the key: while one is active, it is theirs.
    toolkit::accessKeyOutsideWindows(cmdQuit, m_area);
}

void Main::buildMenuBar() {
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    for (const MenuBarMenu &entry : kMenuBar) {
        QMenu *menu = m_menuBar->addMenu(QString::fromUtf8(entry.title));
        menu->setObjectName(QLatin1String(entry.name));
        for (const MenuCommand &command : entry.commands) {
            QAction *item = menu->addAction(QString::fromUtf8(command.text));
            const int button = command.button;
            const QString key = QString::fromLatin1(command.key);
            toolkit::on(item, &QAction::triggered, this, [this, button, key](bool) {
                if (button)
                    Toolbar1_ButtonClick(button);
                else
                    Toolbar1_ButtonMenuClick(key);
            });
        }
    }
    // F10 reaches the menu bar, its first menu open.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, m_menuBar,
            [this] { m_menuBar->setActiveAction(m_menuBar->actions().constFirst()); });
}

void Main::buildToolbar() {
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setGeometry(toolkit::twips(0, 0, 15240, 570));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    int index = 0;
    for (const ToolbarButton &button : kToolbar) {
        // Counted before the separator test, so that separators use up a number too.
        ++index;
        if (!button.caption) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction *action = Toolbar1->addAction(QString::fromUtf8(button.caption));
        toolkit::on(action, &QAction::triggered, this,
                    [this, index](bool) { Toolbar1_ButtonClick(index); });
        if (std::empty(button.entries)) continue;
        auto *menu = new QMenu(this);
        for (const MenuEntry &entry : button.entries) {
            QAction *item = menu->addAction(QString::fromUtf8(entry.text));
            const QString key = QString::fromLatin1(entry.key);
            item->setData(key);
            toolkit::on(item, &QAction::triggered, this,
                        [this, key](bool) { Toolbar1_ButtonMenuClick(key); });
        }
        action->setMenu(menu);
        // In this mode the arrow opens the menu while the caption still triggers the action, so
        // "Configura" also calls Toolbar1_ButtonClick, with 16, which has no case there.
        qobject_cast<QToolButton *>(Toolbar1->widgetForAction(action))
            ->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// Catches nothing: an error from the opening goes to the caller.
void Main::Form_Load() {
    Mdl::OpenDatabase();
}

// The numbers are positions in kToolbar, separators included; one without a case does nothing.
void Main::Toolbar1_ButtonClick(int index) {
    switch (index) {
    case 1:
        showWindow<frmCustomers>(Placement::Child);
        break;
    case 4:
        showWindow<frmDeposits>(Placement::Child);
        break;
    case 7:
        showWindow<frmWithdrawal>(Placement::Child);
        break;
    case 10:
        showWindow<frmTransactions>(Placement::Free);
        break;
    default:
        break;
    }
}

void Main::Toolbar1_ButtonMenuClick(const QString &key) {
    if (key == QLatin1String("acc_type"))
        showWindow<frmAccTypes>(Placement::Child);
    else if (key == QLatin1String("history"))
        showWindow<frmHistory>(Placement::Free);
    else if (key == QLatin1String("balance_check"))
        showWindow<frmBalanceCheck>(Placement::Child);
    else if (key == QLatin1String("interest"))
        showWindow<frmInterest>(Placement::Child);
    else if (key == QLatin1String("statement_period"))
        showWindow<frmStatementPeriod>(Placement::Child);
    else if (key == QLatin1String("transfer"))
        showWindow<frmTransfer>(Placement::Child);
    else if (key == QLatin1String("cash_open"))
        showWindow<frmCashOpen>(Placement::Child);
    else if (key == QLatin1String("cash_close"))
        showWindow<frmCashClose>(Placement::Child);
    else if (key == QLatin1String("cash_bulletin"))
        forms::showCashBulletin();
    else if (key == QLatin1String("customer"))
        reports::ShowCustomersReport(Mdl::rsCustomers);
    else if (key == QLatin1String("deposit"))
        reports::ShowDepositsReport(Mdl::rsDeposits);
    else if (key == QLatin1String("withdraw"))
        reports::ShowWithdrawalsReport(Mdl::rsWithdrawals);
}

void Main::showAsLeft() {
    m_places->showFrame(this);
}

void Main::showStartupWindow() {
    showWindow<frmCustomers>(Placement::Child);
}

// Looks through the MDI frames first, then through the free windows, which place made direct
// children of this one. isWindow() leaves out the children that are mere parts of the frame, such
// as the toolbar strip.
QWidget *Main::openWindow(const QString &className) const {
    for (QMdiSubWindow *frame : m_area->subWindowList()) {
        QWidget *window = frame->widget();
        // A window that closed itself is hidden until its deferred deletion; a minimised one
        // is hidden too, and still open.
        if (window && QLatin1String(window->metaObject()->className()) == className &&
            (frame->isMinimized() || !window->isHidden()))
            return window;
    }
    for (QWidget *window : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (window->isWindow() && !window->isHidden() &&
            QLatin1String(window->metaObject()->className()) == className)
            return window;
    }
    return nullptr;
}

template <typename Window> void Main::showWindow(Placement placement) {
    if (QWidget *open = openWindow(QString::fromLatin1(Window::staticMetaObject.className()))) {
        bringToFront(open);
        return;
    }
    auto *window = new Window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    place(window, placement);
    QWidget *outer = placement == Placement::Child ? window->parentWidget() : window;
    if (!toolkit::runHandler([window] { window->Form_Load(); })) {
        delete outer;
        return;
    }
    if (placement == Placement::Free) {
        toolkit::keepAboveFrame(*window);
        toolkit::keepOnScreen(*window);
    }
    outer->show();
    if (placement == Placement::Free) toolkit::keepOnScreen(*window); // with its border now
    if (auto *frame = qobject_cast<QMdiSubWindow *>(outer)) m_places->follow(frame);
    bringToFront(window);
}

void Main::place(QWidget *window, Placement placement) {
    if (placement == Placement::Free) {
        // Qt::Window keeps it a window of its own despite the parent. The parent is what lets
        // openWindow and closeEvent find it.
        window->setParent(this, Qt::Window);
        return;
    }
    // Child windows have a fixed border with a close box and no minimise or maximise.
    QMdiSubWindow *frame =
        m_area->addSubWindow(window, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // The frame goes with the window when the window closes itself.
    connect(window, &QObject::destroyed, frame, &QObject::deleteLater);
}

// A child window is activated through the MDI area, by its frame; raising and activating it as a
// top-level window serves the free ones.
void Main::bringToFront(QWidget *window) {
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        m_area->setActiveSubWindow(frame);
        return;
    }
    window->raise();
    window->activateWindow();
}

void Main::closeEvent(QCloseEvent *event) {
    // The windows close in the usual way, each running its own unload; one that stays open
    // keeps the frame open too.
    m_area->closeAllSubWindows();
    bool allClosed = m_area->subWindowList().isEmpty();
    for (QWidget *window : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (window->isWindow() && window->isVisible()) allClosed = window->close() && allClosed;
    }
    if (!allClosed) {
        event->ignore();
        return;
    }
    endSession();
    QMainWindow::closeEvent(event);
}

void Main::endSession() {
    if (std::exchange(m_ended, true)) return;
    m_places->saveFrame(this);
    m_places->sync();
    // What the end still does (seals, the backup copy, the file's log) is not waited for on
    // the screen. No event is handled meanwhile: a closed window's late work stays undone.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    emit ending();
}

void Main::endAtOnce() {
    endSession();
    std::_Exit(EXIT_SUCCESS);
}

void Main::cmdQuit_Click() {
    endAtOnce();
}
