#include "toolkit/Progress.h"

#include <QCloseEvent>
#include <QProgressDialog>
#include <algorithm>

namespace toolkit {

namespace {

constexpr int UpdateMilliseconds = 50; // how often a shown progress is repainted
int progressThreshold = 500;

} // namespace

// A progress dialog the clerk cannot close: the run it follows goes on to its end, or to the
// next step after "Cancelar", where it stops.
class Progress::Dialog : public QProgressDialog {
public:
    using QProgressDialog::forceShow; // from then on each value repaints it
    using QProgressDialog::QProgressDialog;

protected:
    void reject() override {}
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

Progress::Progress(QWidget *parent) : m_parent(parent) {
    m_clock.start();
}

Progress::~Progress() = default;

void Progress::setThreshold(int milliseconds) {
    progressThreshold = milliseconds;
}

void Progress::stage(const QString &label, int steps) {
    m_label = label;
    m_steps = std::max(steps, 1);
    if (!m_dialog) return;
    m_dialog->setLabelText(m_label);
    m_dialog->setRange(0, m_steps);
    m_dialog->setValue(0);
    m_shown.start();
}

bool Progress::cancelled() const {
    return m_dialog && m_dialog->wasCanceled();
}

void Progress::advance(int done) {
    if (!m_dialog) {
        if (m_clock.elapsed() < progressThreshold) return;
        m_dialog = std::make_unique<Dialog>(m_parent);
        m_dialog->setObjectName(QStringLiteral("dlgProgress"));
        m_dialog->setWindowTitle(QStringLiteral("Caixolo"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        if (m_cancellable)
            m_dialog->setCancelButtonText(QStringLiteral("Cancelar"));
        else
            m_dialog->setCancelButton(nullptr);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setLabelText(m_label);
        m_dialog->setRange(0, m_steps);
        m_dialog->forceShow();
    } else if (m_shown.isValid() && m_shown.elapsed() < UpdateMilliseconds) {
        return;
    }
    m_dialog->setValue(std::clamp(done, 0, m_steps)); // a modal dialog repaints itself here
    m_shown.start();
}

} // namespace toolkit
