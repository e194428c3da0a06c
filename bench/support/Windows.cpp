/*
 * Drives the application's windows by pumping the Qt event loop by hand until a condition holds,
 * so loading and painting can be timed without a running exec(). Failures end the process with a
 * non-zero status, 3 for a missing control or header and 4 for a timeout, which child() in the
 * parent turns into an absent result.
 */
#include "Windows.h"

#include "data/Mdl.h"
#include "forms/transactions/frmTransactions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

namespace bench {

void missing(QWidget *window, const char *name) {
    std::fprintf(stderr, "bench: %s has no control %s (not built yet?)\n",
                 qPrintable(window->objectName()), name);
    std::exit(3);
}

void waitUntil(const std::function<bool()> &done, const char *what, double timeoutSeconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Checked only between passes of the event loop, so one long event handler can overrun the
        // limit.
        if (timer.elapsed() > qint64(timeoutSeconds * 1000)) {
            std::fprintf(stderr, "bench: timed out waiting for %s\n", what);
            std::exit(4);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void settle() {
    // Repeated because handling one batch of events can post more.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

int rows(QAbstractItemView *view) {
    return view->model() ? view->model()->rowCount() : 0;
}

void clickHeader(QAbstractItemView *view, int column) {
    QHeaderView *header = nullptr;
    if (auto *tree = qobject_cast<QTreeView *>(view))
        header = tree->header();
    else if (auto *table = qobject_cast<QTableView *>(view))
        header = table->horizontalHeader();
    if (!header) {
        std::fprintf(stderr, "bench: the list has no column headers\n");
        std::exit(3);
    }
    // The middle of the section in viewport coordinates, with scrolling already counted: a section
    // starting at 120 and 80 wide is clicked at x = 160.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

frmTransactions *openBrowser(const QString &database, int expected, QAbstractItemView **list) {
    Mdl::SetDatabasePath(database);
    auto *w = new frmTransactions;
    w->Form_Load();
    w->show();
    *list = control<QAbstractItemView>(w, "lvwTransactions");
    waitUntil([&] { return rows(*list) >= expected; }, "the whole ledger to be listed");
    settle();
    return w;
}

Result browserOpened(const QStringList &args) {
    const Span span;
    QAbstractItemView *list = nullptr;
    openBrowser(args[0], args[1].toInt(), &list);
    // Stopped before the rows are counted, so the span covers creating, loading, showing and
    // filling the window but not the count.
    Result r = span.stop();
    r.extra["rows"] = rows(list);
    return r;
}

} // namespace bench
