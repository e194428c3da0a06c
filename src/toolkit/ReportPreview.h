#pragma once

#include "toolkit/PageCanvas.h"
#include "toolkit/Progress.h"

#include <QElapsedTimer>
#include <QPageLayout>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPrinter;
class QSpinBox;
class QTimer;
class QToolButton;

namespace toolkit {

enum class Outcome { Done, Cancelled, Failed };

// Paints pages from..to (0-based, inclusive) of the complete document on the device, one device
// page each, at the device's resolution, stepping the progress a page at a time and stopping when
// it is cancelled. A paper smaller than the document's takes the page scaled down to fit it whole.
// Failed when the device cannot be painted on.
Outcome paintPages(const PagedDocument &document, QPagedPaintDevice &device, int from, int to,
                   Progress *progress = nullptr);
// Writes the whole of the complete document to a PDF file, directly when every text has a standard
// PDF font (else through Qt's PDF writer). Nothing is left at the path unless it is Done.
Outcome writePdf(const PagedDocument &document, const QString &path, Progress *progress = nullptr);

// The non-modal preview of a document: page navigation, zoom, print and PDF export. An
// incomplete document is laid out on the event loop while the preview is open, from the first
// paint of its page on and as its data comes in, "de N" counting its pages so far; going to its
// last page, printing and exporting lay out the rest first. A document whose data cannot be read is
// told once and the preview closes.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(std::shared_ptr<PagedDocument> document, QWidget *parent = nullptr);
    ~ReportPreview() override;

    const PagedDocument &document() const { return *m_document; }
    int currentPage() const { return m_page; }
    double zoom() const { return m_zoom; }

    void showPage(int index);
    void setZoom(double zoom);
    // Writes the PDF (".pdf" added to a name without it); a clear message when the file cannot
    // be written, or when the document's data cannot be read (the preview then closes).
    void exportTo(const QString &path);
    // Prints the printer's page range on its paper, the report's own paper unchanged; nothing
    // when the document's data cannot be read (told, and the preview closes).
    void print(QPrinter &printer);

private slots:
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void spnPage_Change(int page);
    void cboZoom_Click(int index);
    void cmdPrint_Click();
    void cmdExport_Click();
    void tmrPaginate_Timer();

private:
    class PageView;
    // Runs a handler; when it fails (its message shown), the document cannot be trusted and the
    // preview closes.
    void handle(const QObject *sender, const std::function<void()> &body);
    // More of the document's data came in: the pagination goes on.
    void dataArrived();
    // The first page is on screen: the rest is laid out behind it from now on.
    void pageShown();
    void updateButtons();
    // The page count and the pages it lets the clerk reach; a page number being typed is kept.
    void updateCount();
    // Lays out the rest of the document as a stage of the run's progress; false when it was
    // cancelled first.
    bool layOutAll(Progress &progress);

    std::shared_ptr<PagedDocument> m_document;
    int m_page = 0;
    double m_zoom = 1.0;
    PageView *m_view;
    QToolButton *cmdFirst;
    QToolButton *cmdPrevious;
    QSpinBox *spnPage;
    QLabel *lblPages;
    QToolButton *cmdNext;
    QToolButton *cmdLast;
    QComboBox *cboZoom;
    QToolButton *cmdPrint;
    QToolButton *cmdExport;
    QTimer *tmrPaginate;
    QElapsedTimer m_counted; // since "de N" last followed the pagination
    bool m_shown = false;    // the first page has been painted
    bool m_layingOutAll = false;
    bool m_broken = false; // a handler failed: the preview is closing
};

} // namespace toolkit
