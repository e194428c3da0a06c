#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QWidget;

namespace toolkit {

// The progress of one long run inside a handler (reading, paginating, printing, exporting): an
// application-modal dialog that appears once the run has lasted the threshold and then follows
// it, so no other window takes input meanwhile. It closes when the run ends, by itself or by an
// error unwinding past it; a run that can stop offers "Cancelar" and asks cancelled() as it goes.
class Progress {
public:
    explicit Progress(QWidget *parent = nullptr);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // A new stage of the run: what it does and how many steps it takes.
    void stage(const QString &label, int steps);
    // Steps done so far in the stage.
    void advance(int done);
    // Offers "Cancelar" from now on.
    void allowCancel() { m_cancellable = true; }
    // Whether the clerk pressed "Cancelar".
    bool cancelled() const;

    // How long a run goes on before its progress shows: 500 ms unless lowered.
    static void setThreshold(int milliseconds);

private:
    QWidget *m_parent;
    QElapsedTimer m_clock;
    QElapsedTimer m_shown; // since the dialog was last brought up to date
    QString m_label;
    int m_steps = 0;
    bool m_cancellable = false;
    class Dialog;
    std::unique_ptr<Dialog> m_dialog;
};

} // namespace toolkit
