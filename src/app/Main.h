#pragma once

#include <QMainWindow>

namespace app {
class WindowPlaces;
}
class QMdiArea;
class QMenuBar;
class QPushButton;
class QToolBar;

// The program's frame: the menu bar, the toolbar strip and the area the register and posting
// windows open in.
class Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Main(QWidget *parent = nullptr);

    // The frame's load handler: opens the database.
    void Form_Load();

    // Toolbar dispatch: by the button's 1-based index, and by the drop-down entry's key.
    void Toolbar1_ButtonClick(int index);
    void Toolbar1_ButtonMenuClick(const QString &key);

    // Shows the frame with the size, place and maximised state the user last left it in.
    void showAsLeft();

    // Shows the customer window, the program's start-up window.
    void showStartupWindow();

    // The loaded window of that class, or nullptr.
    QWidget *openWindow(const QString &className) const;

    // The program's normal end, once: keeps where the frame stands, takes every window off the
    // screen, then says it is ending.
    void endSession();
    // Ends the program at once, as "&Sair" does: no window's unload runs, an entry being typed is
    // not saved.
    [[noreturn]] void endAtOnce();

signals:
    // The program ends normally (the frame closed, "&Sair", the desktop session ending), its
    // windows already gone.
    void ending();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Placement { Child, Free };

    template <typename Window> void showWindow(Placement placement);
    void place(QWidget *window, Placement placement);
    void bringToFront(QWidget *window);
    void buildMenuBar();
    void buildToolbar();
    [[noreturn]] void cmdQuit_Click();

    QWidget *m_top; // the menu bar over the toolbar strip
    QWidget *Picture1;
    QMenuBar *m_menuBar;
    QToolBar *Toolbar1;
    QPushButton *cmdQuit;
    QMdiArea *m_area;
    app::WindowPlaces *m_places;
    bool m_ended = false;
};
