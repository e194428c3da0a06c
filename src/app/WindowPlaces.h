#pragma once

#include <QObject>
#include <QSettings>

class QMdiSubWindow;
class QWidget;

namespace app {

// Where the user last left the frame (size, place, maximised) and each child window (its place),
// kept in the user's own settings (~/.config/Caixolo/Caixolo.conf), not in Caixolo.ini.
class WindowPlaces : public QObject {
public:
    explicit WindowPlaces(QObject *parent = nullptr);

    // Shows the frame as it was left; maximised when it never was.
    void showFrame(QWidget *frame);
    void saveFrame(const QWidget *frame);

    // Puts a newly shown child window where its kind was last left, inside its area, and
    // follows its moves from now on.
    void follow(QMdiSubWindow *child);

    // Writes what is kept to the file now.
    void sync() { m_settings.sync(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSettings m_settings;
};

} // namespace app
