/*
 * Shows one page of a paginated document in a window and sends the same pages to a printer or a
 * PDF file. Button, spin box, combo box and timer signals pass through handle(), so an error in
 * one of them ends in one place, which stops the pagination and closes the window. Screen, printer
 * and Qt's PDF writer share one painting call that works in twips; what differs is the scale set
 * before it. Pagination runs in slices on a timer that the first paint starts, while printing and
 * exporting first go through layOutAll(), which takes over from that timer.
 */
#include "toolkit/ReportPreview.h"

#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PdfCanvas.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace toolkit {

namespace {

constexpr double TwipsPerInch = 1440.0;
constexpr double ScreenTwipsPerPixel = 15.0; // 96 pixels to the inch at 100 %
constexpr int CountMilliseconds = 100;       // how often "de N" follows a pagination under way

} // namespace

Outcome paintPages(const PagedDocument &document, QPagedPaintDevice &device, int from, int to,
                   Progress *progress) {
    QPainter painter;
    if (!painter.begin(&device)) return Outcome::Failed;
    const QSizeF paper = paperTwips(document.pageLayout());
    const QSizeF sheet = paperTwips(device.pageLayout());
    // The 1.0 keeps a larger sheet from enlarging the page. An A4 page of 11906 x 16838 twips on a
    // Letter sheet of 12240 x 15840 gives min(1, 1.028, 0.941), so it shrinks to about 94 %.
    const double fit =
        std::min({1.0, sheet.width() / paper.width(), sheet.height() / paper.height()});
    for (int i = from; i <= to; ++i) {
        if (progress && progress->cancelled()) {
            // Only a printer has a job to abort; for a PDF writer the caller discards the file
            // when it gets Cancelled.
            if (auto *printer = dynamic_cast<QPrinter *>(&device))
                printer->abort(); // the pages painted so far are not sent either
            painter.end();
            return Outcome::Cancelled;
        }
        // The painter begins on the device's first page, so a new one is asked for only between
        // pages; otherwise the output would open with a blank sheet.
        if (i > from) device.newPage();
        // Scaling multiplies the current transform, so each page starts again from the saved one;
        // without this the second page would be scaled twice.
        painter.save();
        // Twips to device dots: at 1200 dpi with a fit of 1, one twip is 1200 / 1440 = 0.83 dots.
        // The two axes are taken separately, as their resolutions may differ.
        painter.scale(fit * device.logicalDpiX() / TwipsPerInch,
                      fit * device.logicalDpiY() / TwipsPerInch);
        document.paintPage(painter, i);
        painter.restore();
        if (progress) progress->advance(i - from + 1);
    }
    return painter.end() ? Outcome::Done : Outcome::Failed;
}

Outcome writePdf(const PagedDocument &document, const QString &path, Progress *progress) {
    // Only a missing standard font leads on to Qt's writer; a failed or cancelled direct write is
    // final and is not tried again.
    switch (writeDirectPdf(document, path, progress)) {
    case DirectPdf::Written:
        return Outcome::Done;
    case DirectPdf::Cancelled:
        return Outcome::Cancelled;
    case DirectPdf::Failed:
        return Outcome::Failed;
    case DirectPdf::NoStandardFont:
        break;
    }
    // Into a file renamed into place once whole: a kill or a full disk leaves the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Outcome::Failed;
    QPdfWriter writer(&file);
    writer.setCreator(QStringLiteral("Caixolo"));
    writer.setTitle(document.caption());
    writer.setPageLayout(document.pageLayout());
    // At 1440 dots to the inch one device unit is one twip, so paintPages() scales by 1 and
    // coordinates are not rounded to a coarser grid.
    writer.setResolution(1440);
    const Outcome painted = paintPages(document, writer, 0, document.pageCount() - 1, progress);
    if (painted != Outcome::Done) {
        file.cancelWriting();
        return painted;
    }
    // The painter was ended inside paintPages(), so the PDF's closing part has been written by the
    // time the file is renamed into place.
    return file.commit() ? Outcome::Done : Outcome::Failed;
}

// One page of the document on white paper at the preview's zoom.
class ReportPreview::PageView : public QWidget {
public:
    explicit PageView(ReportPreview *preview) : QWidget(preview), m_preview(preview) {
        setObjectName(QStringLiteral("picPage"));
        // Qt no longer clears the background before a paint, so paintEvent() must cover the whole
        // widget itself; its white fill does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void updateSize() {
        const QSizeF paper = paperTwips(m_preview->m_document->pageLayout());
        // Twips to pixels, rounded: a paper 11906 twips wide at zoom 1.5 is 11906 * 1.5 / 15 =
        // 1190.6, so 1191 pixels.
        setFixedSize((paper * m_preview->m_zoom / ScreenTwipsPerPixel).toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double scale = m_preview->m_zoom / ScreenTwipsPerPixel;
        painter.scale(scale, scale);
        m_preview->m_document->paintPage(painter, m_preview->m_page);
        // Called after the page is painted, so the background pagination does not delay the first
        // sight of it. The flag it sets keeps later paints from starting it again.
        if (!m_preview->m_shown) m_preview->pageShown();
    }

private:
    ReportPreview *m_preview;
};

ReportPreview::ReportPreview(std::shared_ptr<PagedDocument> document, QWidget *parent)
    : QWidget(parent, Qt::Window), m_document(std::move(document)) {
    setObjectName(QStringLiteral("ReportPreview"));
    // Closing deletes the window, so a preview has to be created with new and callers must not
    // keep using it after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false); // an open preview does not keep the program running
    setWindowTitle(m_document->caption());

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    cmdFirst = button("cmdFirst", QStringLiteral("|<"));
    cmdPrevious = button("cmdPrevious", QStringLiteral("<"));
    spnPage = new QSpinBox(this);
    spnPage->setObjectName(QStringLiteral("spnPage"));
    // The value changes only on Enter or when the box loses focus, so typing 12 does not visit
    // page 1 on the way.
    spnPage->setKeyboardTracking(false);
    lblPages = new QLabel(this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    cmdNext = button("cmdNext", QStringLiteral(">"));
    cmdLast = button("cmdLast", QStringLiteral(">|"));
    cboZoom = new QComboBox(this);
    cboZoom->setObjectName(QStringLiteral("cboZoom"));
    for (int percent : {50, 75, 100, 125, 150, 200})
        cboZoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    cboZoom->setCurrentIndex(cboZoom->findData(1.0));
    cmdPrint = button("cmdPrint", QStringLiteral("Imprimir..."));
    cmdExport = button("cmdExport", QStringLiteral("Exportar PDF..."));

    auto *bar = new QHBoxLayout;
    for (QWidget *w :
         std::initializer_list<QWidget *>{cmdFirst, cmdPrevious, spnPage, lblPages, cmdNext,
                                          cmdLast, cboZoom, cmdPrint, cmdExport})
        bar->addWidget(w);
    bar->addStretch();

    m_view = new PageView(this);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrPage"));
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll, 1);

    auto click = [this](QToolButton *button, void (ReportPreview::*handler)()) {
        connect(button, &QToolButton::clicked, this,
                [this, button, handler] { handle(button, [&] { (this->*handler)(); }); });
    };
    click(cmdFirst, &ReportPreview::cmdFirst_Click);
    click(cmdPrevious, &ReportPreview::cmdPrevious_Click);
    click(cmdNext, &ReportPreview::cmdNext_Click);
    click(cmdLast, &ReportPreview::cmdLast_Click);
    click(cmdPrint, &ReportPreview::cmdPrint_Click);
    click(cmdExport, &ReportPreview::cmdExport_Click);
    connect(spnPage, &QSpinBox::valueChanged, this,
            [this](int page) { handle(spnPage, [&] { spnPage_Change(page); }); });
    connect(cboZoom, &QComboBox::activated, this,
            [this](int index) { handle(cboZoom, [&] { cboZoom_Click(index); }); });

    tmrPaginate = new QTimer(this);
    tmrPaginate->setObjectName(QStringLiteral("tmrPaginate"));
    connect(tmrPaginate, &QTimer::timeout, this,
            [this] { handle(tmrPaginate, [this] { tmrPaginate_Timer(); }); });
    // The arrival function may run on another thread, so it touches no widget and only queues
    // dataArrived() for the window's own thread.
    if (!m_document->isComplete())
        m_document->setArrival([this] {
            QMetaObject::invokeMethod(this, &ReportPreview::dataArrived, Qt::QueuedConnection);
        });

    // A document window's keys: Esc and Ctrl+W close it, Ctrl+P prints.
    auto key = [this](QKeyCombination keys, const std::function<void()> &act) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, act);
    };
    key(QKeyCombination(Qt::Key_Escape), [this] { close(); });
    key(Qt::CTRL | Qt::Key_W, [this] { close(); });
    key(Qt::CTRL | Qt::Key_P, [this] { cmdPrint->click(); });

    m_view->updateSize();
    updateButtons();
    resize(1000, 720);
}

// The document is shared and may outlive the window, so the function holding this window's pointer
// has to be taken back.
ReportPreview::~ReportPreview() {
    m_document->setArrival({}); // before this goes: the data's thread tells it of new rows
}

void ReportPreview::handle(const QObject *sender, const std::function<void()> &body) {
    if (runHandler(body, sender, this)) return;
    m_broken = true; // news of its data that came before is not followed either
    tmrPaginate->stop();
    m_document->setArrival({});
    close();
}

void ReportPreview::dataArrived() {
    // News that comes before the first paint is dropped here without loss, since pageShown() calls
    // this again. An interval of 0 runs a slice whenever the event loop has nothing else waiting,
    // which keeps the window responsive.
    if (m_shown && !m_broken && !m_layingOutAll && !m_document->isComplete()) tmrPaginate->start(0);
}

void ReportPreview::pageShown() {
    m_shown = true;
    dataArrived();
}

void ReportPreview::updateButtons() {
    // The range has to grow before the value is set, because a spin box clamps its value to the
    // range it has at that moment.
    updateCount();
    cmdFirst->setEnabled(m_page > 0);
    cmdPrevious->setEnabled(m_page > 0);
    const QSignalBlocker blocker(spnPage);
    spnPage->setValue(m_page + 1);
}

void ReportPreview::updateCount() {
    const int count = m_document->pageCount();
    // The last page counted is not the end while the document is incomplete: on page 5 of 5 so
    // far, Next stays enabled and lays out the sixth.
    const bool more = m_page < count - 1 || !m_document->isComplete();
    cmdNext->setEnabled(more);
    cmdLast->setEnabled(more);
    const QSignalBlocker blocker(spnPage);
    spnPage->setRange(1, std::max(count, 1));
    lblPages->setText(QStringLiteral("de %1").arg(count));
}

void ReportPreview::showPage(int index) {
    // Clamped to the pages laid out so far, without laying out more: with 3 pages, index 7 shows
    // index 2. An empty document stays at 0.
    m_page = std::clamp(index, 0, std::max(m_document->pageCount() - 1, 0));
    updateButtons();
    m_view->update();
}

void ReportPreview::setZoom(double zoom) {
    m_zoom = zoom;
    const QSignalBlocker blocker(cboZoom);
    // A zoom that is not in the list gives index -1, which leaves the box without a selection
    // while the zoom still applies.
    cboZoom->setCurrentIndex(cboZoom->findData(zoom));
    m_view->updateSize();
}

void ReportPreview::cmdFirst_Click() {
    showPage(0);
}
void ReportPreview::cmdPrevious_Click() {
    showPage(m_page - 1);
}
void ReportPreview::cmdNext_Click() {
    // Going from index 4 to 5 needs a count of at least 6. If the document completes before that,
    // showPage() clamps back to its last page.
    while (m_document->pageCount() <= m_page + 1 && !m_document->isComplete())
        m_document->layOutMore(true);
    showPage(m_page + 1);
}
void ReportPreview::cmdLast_Click() {
    // No cancel is allowed here, so the run goes on to the real last page and the result of
    // layOutAll() needs no check.
    Progress progress(this);
    layOutAll(progress);
    showPage(m_document->pageCount() - 1);
}
void ReportPreview::spnPage_Change(int page) {
    showPage(page - 1);
}
void ReportPreview::cboZoom_Click(int index) {
    setZoom(cboZoom->itemData(index).toDouble());
}

void ReportPreview::tmrPaginate_Timer() {
    m_document->layOutMore(false);
    if (m_document->isComplete()) {
        tmrPaginate->stop();
        updateCount();
        m_view->update(); // its footer's page count is final now
        return;
    }
    if (m_document->isWaiting()) tmrPaginate->stop(); // until more of its data comes in
    // The label is refreshed at most every 100 ms, but always before a pause for data, so it does
    // not stand at an old count while nothing runs.
    if (!m_counted.isValid() || m_counted.elapsed() >= CountMilliseconds ||
        m_document->isWaiting()) {
        updateCount();
        m_counted.start();
    }
}

bool ReportPreview::layOutAll(Progress &progress) {
    if (m_document->isComplete()) return true;
    tmrPaginate->stop();
    m_layingOutAll = true; // the progress lets events through: the timer stays off meanwhile
    // The guard clears the flag on an exception too, as well as on both returns.
    const auto restore = qScopeGuard([this] { m_layingOutAll = false; });
    m_document->layOutAll(progress);
    updateButtons();
    if (!m_document->isComplete()) {
        // Started directly, because dataArrived() would refuse while the flag is still set; the
        // guard clears it only on return.
        tmrPaginate->start(0); // cancelled: the rest is laid out behind the page again
        return false;
    }
    m_view->update();
    return true;
}

void ReportPreview::cmdPrint_Click() {
    {
        // The inner block destroys the progress, and with it its modal dialog, before the print
        // dialog opens.
        Progress progress(this); // the print dialog offers the final page count
        layOutAll(progress);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(m_document->pageLayout());
    printer.setDocName(m_document->caption());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, m_document->pageCount());
    if (dialog.exec() == QDialog::Accepted) print(printer);
}

void ReportPreview::print(QPrinter &printer) {
    handle(cmdPrint, [&] {
        Progress progress(this);
        progress.allowCancel();
        if (!layOutAll(progress)) return;
        const int last = m_document->pageCount() - 1;
        // The printer counts pages from 1 and gives 0 when no range was chosen. Pages 2 to 4
        // become indexes 1 to 3, three steps; with no range it is 0 to the last page.
        const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
        const int to = printer.toPage() > 0 ? std::min(printer.toPage() - 1, last) : last;
        progress.stage(QStringLiteral("Imprimindo o relatório..."), to - from + 1);
        // A cancelled run ends without a message, as the clerk asked for it.
        if (paintPages(*m_document, printer, from, to, &progress) == Outcome::Failed)
            MsgBox(QStringLiteral("Não foi possível imprimir o relatório."), MsgIcon::Warning,
                   this);
    });
}

void ReportPreview::cmdExport_Click() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Exportar PDF"),
        QDir::home().filePath(m_document->caption() + QStringLiteral(".pdf")),
        QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty()) exportTo(path);
}

void ReportPreview::exportTo(const QString &name) {
    // The check ignores case: "extrato" becomes "extrato.pdf", while "EXTRATO.PDF" stays as it is.
    const QString path = name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                             ? name
                             : name + QStringLiteral(".pdf");
    handle(cmdExport, [&] {
        // One progress covers both the layout and the writing, so the time before it shows is
        // counted once and a cancel in either part stops the export.
        Progress progress(this);
        progress.allowCancel();
        if (!layOutAll(progress)) return;
        progress.stage(QStringLiteral("Exportando o PDF..."), m_document->pageCount());
        if (writePdf(*m_document, path, &progress) == Outcome::Failed)
            MsgBox(QStringLiteral("Não foi possível gravar o arquivo %1.")
                       .arg(QDir::toNativeSeparators(path)),
                   MsgIcon::Warning, this);
    });
}

} // namespace toolkit
