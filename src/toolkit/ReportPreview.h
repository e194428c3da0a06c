#pragma once

#include <QPageLayout>
#include <QString>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPainter;
class QSpinBox;
class QToolButton;

namespace toolkit {

// Paginated pages that can be painted one at a time. A page is painted in twips (1/1440 inch)
// with the origin at the paper's top-left corner.
class PagedDocument {
public:
    virtual ~PagedDocument() = default;
    virtual QString caption() const = 0;
    virtual int pageCount() const = 0;
    virtual QPageLayout pageLayout() const = 0;
    // Paginates again for another paper (the print dialog may change it).
    virtual void setPageLayout(const QPageLayout &layout) = 0;
    virtual void paintPage(QPainter &painter, int index) const = 0;
};

// The paper's size in twips.
QSizeF paperTwips(const QPageLayout &layout);

// Paints pages from..to (0-based, inclusive) of the document on the device, one device page
// each, at the device's resolution. Returns false when the device cannot be painted on.
bool paintPages(const PagedDocument &document, QPagedPaintDevice &device, int from, int to);
// Writes the whole document to a PDF file; false when the file cannot be written.
bool writePdf(const PagedDocument &document, const QString &path);

// The non-modal preview of a document: page navigation, zoom, print and PDF export.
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
    // Writes the PDF; a clear message when the file cannot be written.
    void exportTo(const QString &path);

private slots:
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void spnPage_Change(int page);
    void cboZoom_Click(int index);
    void cmdPrint_Click();
    void cmdExport_Click();

private:
    class PageView;
    void updateButtons();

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
};

} // namespace toolkit
